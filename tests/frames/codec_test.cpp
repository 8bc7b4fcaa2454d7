/*
 * Tests protocol_phy's frame codec. The decoder is checked against a table of wire bytes with the
 * body and complete flag each should give, and the encoder against the escapes of the four
 * reserved bytes. A body whose check byte is itself reserved must survive encode and
 * decodeChecked, while a wrong check byte, a missing end byte or a short body must be refused. The
 * decode and encode helpers wrap the instance and static entry points so each case can compare
 * whole byte vectors.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/utils.h"
#include "protocol/protocol_phy.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes decode(const Bytes& wire, uint8_t& complete) {
    protocol_phy phy;
    // Sized one byte past the wire input and then cut to the length data_transf_meaning returns,
    // so the vector holds only the decoded body.
    Bytes out(wire.size() + 1);
    out.resize(phy.data_transf_meaning(wire.data(), out.data(), wire.size(), complete));
    return out;
}

Bytes encode(const Bytes& body) { return protocol_phy::encode(body.data(), body.size()); }

struct DecodeCase {
    const char* what;
    Bytes wire;
    Bytes body;
    uint8_t complete;
};

TEST(FrameCodec, DecoderTable) {
    const DecodeCase cases[] = {
        {"plain frame", {0xA5, 0xA5, 0xA5, 0x11, 0x22, 0x5A}, {0x11, 0x22}, 1},
        {"garbage before the start", {0x11, 0x5A, 0x33, 0xA5, 0x22, 0x5A}, {0x22}, 1},
        {"second start restarts the body", {0xA5, 0x11, 0x22, 0xA5, 0x33, 0x5A}, {0x33}, 1},
        {"input after the end ignored", {0xA5, 0x11, 0x5A, 0x22, 0xA5, 0x33}, {0x11}, 1},
        {"unknown escape keeps the byte", {0xA5, 0xA6, 0x07, 0x5B, 0x08, 0x5A}, {0x07, 0x08}, 1},
        {"all four escapes",
         {0xA5, 0xA6, 0x01, 0xA6, 0x02, 0x5B, 0x01, 0x5B, 0x02, 0x5A},
         {0xA6, 0xA5, 0x5B, 0x5A},
         1},
        {"01 and 02 outside an escape", {0xA5, 0x01, 0x02, 0x5A}, {0x01, 0x02}, 1},
        {"no end byte", {0xA5, 0x11, 0x22}, {0x11, 0x22}, 0},
        {"no start byte", {0x11, 0x22, 0x5A}, {}, 0},
        {"empty body", {0xA5, 0x5A}, {}, 1},
    };
    for (const auto& c : cases) {
        // Set to a value no case expects, so a decoder that leaves the flag untouched fails the
        // check.
        uint8_t complete = 9;
        EXPECT_EQ(decode(c.wire, complete), c.body) << c.what;
        EXPECT_EQ(complete, c.complete) << c.what;
    }
}

TEST(FrameCodec, EncoderEscapesReservedBytes) {
    // Even an empty body gets three start bytes and the end byte.
    EXPECT_EQ(encode({}), (Bytes{0xA5, 0xA5, 0xA5, 0x5A}));
    EXPECT_EQ(
        encode({0xA5, 0xA6, 0x5A, 0x5B, 0x01}),
        (Bytes{0xA5, 0xA5, 0xA5, 0xA6, 0x02, 0xA6, 0x01, 0x5B, 0x02, 0x5B, 0x01, 0x01, 0x5A}));
}

TEST(FrameCodec, ReservedBytesSurviveARoundTripIncludingTheCheckByte) {
    // Body whose XOR is 0x5A, so the check byte itself must be escaped.
    Bytes body = {0x00, 0xF1, 0x10, 0xF0, 0xA5, 0xA6, 0x5B, 0x00, 0x00, 0x61};
    uint8_t x = Utils::BCC(body.data(), body.size());
    // XORing the last byte with x ^ 0x5A makes the body's XOR 0x5A. The appended BCC is then 0x5A,
    // which must go out as 5B 02.
    body.back() ^= x ^ 0x5A;
    body.push_back(Utils::BCC(body.data(), body.size()));
    ASSERT_EQ(body.back(), 0x5A);

    Bytes wire = encode(body);
    // Skips the three leading start bytes and the final end byte. No raw 0xA5 or 0x5A may appear
    // between them.
    for (size_t i = 3; i + 1 < wire.size(); ++i) {
        EXPECT_NE(wire[i], 0xA5) << i;
        EXPECT_NE(wire[i], 0x5A) << i;
    }
    protocol_phy phy;
    Bytes out(wire.size());
    size_t length = 0;
    ASSERT_TRUE(phy.decodeChecked(wire.data(), wire.size(), out.data(), length));
    out.resize(length);
    EXPECT_EQ(out, body);
}

TEST(FrameCodec, CheckedDecodeRejectsBadCheckShortBodyAndMissingEnd) {
    Bytes body = {0x00, 0xF1, 0x10, 0xF0, 0, 0, 0, 0, 0, 0x55};
    body.push_back(Utils::BCC(body.data(), body.size()));
    Bytes good = encode(body);
    Bytes wrong = body;
    wrong.back() ^= 0x01;
    Bytes badCheck = encode(wrong);
    // The encoded good frame without its final 0x5A.
    Bytes noEnd(good.begin(), good.end() - 1);
    // Nine bytes against the good frame's eleven, so the body is short.
    Bytes shortBody = encode({0x00, 0xF1, 0x10, 0xF0, 0, 0, 0, 0, 0x55 ^ 0xF1 ^ 0x10 ^ 0xF0});

    const std::pair<const char*, Bytes> rejected[] = {
        {"bad check", badCheck}, {"no end", noEnd}, {"short", shortBody}};
    protocol_phy phy;
    Bytes out(good.size() + 16);
    size_t length = 0;
    EXPECT_TRUE(phy.decodeChecked(good.data(), good.size(), out.data(), length));
    for (const auto& r : rejected)
        EXPECT_FALSE(phy.decodeChecked(r.second.data(), r.second.size(), out.data(), length))
            << r.first;
}

TEST(FrameCodec, SwapExchangesDestinationAndSource) {
    Bytes body = {0x00, 0xF1, 0x10, 0xF0, 0x44};
    protocol_phy::swap_phy_head(body.data());
    EXPECT_EQ(body, (Bytes{0x10, 0xF0, 0x00, 0xF1, 0x44}));
}

}  // namespace
