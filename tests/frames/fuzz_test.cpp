// Random and mutated byte streams through the whole receive path: cutting,
// decoding, checking, dispatching and answering. A fixed seed and a fixed
// number of rounds keep it repeatable; the sanitizer build turns any stray
// memory access in a handler into a failure here.
#include <gtest/gtest.h>

#include <random>

#include "core/global.h"
#include "protocol/frame_link.h"
#include "tests/support/test_root.h"
#include "tests/transport/fake_card.h"
#include "tools/kelctl/client.h"
#include "transport/frame_cutter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// With 40000 rounds, the final check needs more than 10000 answered frames.
constexpr int kRounds = 40000;
// The generator picks commands uniformly from this list. 0x55 is the command the link tests use
// for a request no handler knows.
const uint8_t kCommands[] = {0x60, 0x61, 0x70, 0x71, 0x72, 0x81, 0x82, 0x83, 0x84,
                             0x87, 0xA0, 0xA1, 0xA2, 0xA4, 0xB0, 0xC0, 0xC4, 0x55};
// 0x0001 is the card address from the link tests, so rounds using it can take the forwarding path
// that the last check requires.
const uint16_t kDestinations[] = {0xF100, 0xF101, 0xF200, 0x0001};

class Generator {
public:
    explicit Generator(uint32_t seed) : rng_(seed) {}

    // Returns a value from 0 to n − 1. Callers keep n above 0, because below(0) would widen the
    // range to the whole 32-bit span.
    uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }
    uint8_t byte() { return static_cast<uint8_t>(below(256)); }
    // Bytes with the framing values over-represented.
    uint8_t wireByte() {
        static const uint8_t special[] = {0xA5, 0x5A, 0xA6, 0x5B, 0x01, 0x02};
        // One byte in four comes from the framing values.
        return below(4) == 0 ? special[below(6)] : byte();
    }

    // A well-formed request body: a known command, a plausible address and length.
    Bytes request() {
        uint8_t command = kCommands[below(sizeof kCommands)];
        // The payload is 8 to 47 random bytes.
        Bytes payload(8 + below(40));
        for (auto& b : payload) b = byte();
        if (below(2)) {  // addresses inside the parameter image, lengths that fit
            // The address 0 to 0x10FF is written little-endian into bytes 0–1, with bytes 2–3
            // zeroed. The length goes into bytes 4–5.
            uint32_t address = below(0x1100);
            payload[0] = static_cast<uint8_t>(address);
            payload[1] = static_cast<uint8_t>(address >> 8);
            payload[2] = payload[3] = 0;
            // Half the lengths are small (below 64), and the rest may be any 16-bit value.
            uint16_t length = static_cast<uint16_t>(below(2) ? below(64) : below(0x10000));
            payload[4] = static_cast<uint8_t>(length);
            payload[5] = static_cast<uint8_t>(length >> 8);
        }
        // This overrides the address byte written above, so these three commands get a first
        // payload byte of 0 to 31.
        if (command == 0xC0 || command == 0xA2 || command == 0xA4) payload[0] = byte() % 32;
        // Seven times in eight the source is the PC address. Otherwise it has a random high byte
        // and a low byte of 0, for example 0x3A00.
        uint16_t source = below(8) ? kelctl::kPcAddress : static_cast<uint16_t>(byte() << 8);
        Bytes body = kelctl::makeBody(kDestinations[below(4)], source, command, payload);
        // Header bytes 4–8 are each zero or random, which exercises the bytes the answer must
        // echo.
        for (int i = 4; i < 9; ++i) body[i] = below(2) ? byte() : 0;
        return body;
    }

    // A stream of wire bytes: valid frames, mutated frames and noise.
    Bytes stream() {
        Bytes out;
        // There are 1 to 4 pieces. Case 0 is 0 to 63 noise bytes, case 1 is a clean frame, and the
        // other two cases, half of all draws, are mutated frames.
        int pieces = 1 + static_cast<int>(below(4));
        for (int p = 0; p < pieces; ++p) {
            switch (below(4)) {
                case 0: {
                    for (uint32_t n = below(64); n; --n) out.push_back(wireByte());
                    break;
                }
                case 1: {
                    Bytes wire = kelctl::encodeRequest(request());
                    out.insert(out.end(), wire.begin(), wire.end());
                    break;
                }
                default: {
                    Bytes wire = kelctl::encodeRequest(request());
                    // Each mutated frame gets 1 to 4 edits, each one a replace, an insert or an
                    // erase at a random position.
                    for (uint32_t n = 1 + below(4); n; --n) {
                        size_t at = below(static_cast<uint32_t>(wire.size()));
                        switch (below(3)) {
                            case 0:
                                wire[at] = wireByte();
                                break;
                            case 1:
                                wire.insert(wire.begin() + at, wireByte());
                                break;
                            default:
                                wire.erase(wire.begin() + at);
                                break;
                        }
                        // Stops once erasing has emptied the frame, since the next position would
                        // be drawn from below(0).
                        if (wire.empty()) break;
                    }
                    out.insert(out.end(), wire.begin(), wire.end());
                }
            }
        }
        return out;
    }

private:
    std::mt19937 rng_;
};

// The answer to a frame goes back to its sender and carries bytes 4-9.
void expectAnswerMatches(const Bytes& requestWire, const Bytes& answerWire) {
    // The request wire is decoded with its check so that its header can be compared with the
    // answer.
    protocol_phy phy;
    Bytes request(requestWire.size());
    size_t length = 0;
    ASSERT_TRUE(phy.decodeChecked(requestWire.data(), requestWire.size(), request.data(), length));
    kelctl::Answer answer;
    ASSERT_EQ(kelctl::decodeAnswer(answerWire, answer), kelctl::Status::Ok);
    // An answer shorter than the 10-byte header has no addresses or echoed bytes to compare.
    ASSERT_GE(answer.body.size(), 10u);
    EXPECT_EQ(answer.destination(), Frame::source(request.data()));
    EXPECT_EQ(answer.source(), Frame::destination(request.data()));
    // Compares the six header bytes 4–9 of the request and the answer.
    EXPECT_TRUE(std::equal(request.begin() + 4, request.begin() + 10, answer.body.begin() + 4));
}

TEST(FrameFuzz, RandomStreamsThroughCutterDecoderAndDispatcher) {
    TestRoot root;
    g_debugSwitch = 0;  // a diagnostic line per dropped wait would bury the report
    FakeCard card;
    FrameLink::Config config;
    // A limit of 0 means every forwarded wait ends on its first poll, which the TimedOut check
    // below depends on.
    config.waitLimit = std::chrono::milliseconds(0);
    FrameLink link(config, card);
    FrameCutter cutter;
    Generator gen(20261213);

    int answered = 0, forwarded = 0;
    Bytes frame, answer;
    for (int round = 0; round < kRounds; ++round) {
        Bytes stream = gen.stream();
        size_t used = 0;
        while (used < stream.size()) {
            bool complete = false;
            // feed returns how many bytes it consumed and sets complete only when a whole frame is
            // cut, so a frame may span several calls.
            used += cutter.feed(stream.data() + used, stream.size() - used, frame, complete);
            if (!complete) continue;
            ASSERT_EQ(frame.front(), Frame::kStart);
            ASSERT_EQ(frame.back(), Frame::kEnd);
            switch (link.handle(frame.data(), frame.size(), answer)) {
                case FrameLink::Outcome::Answered:
                    ++answered;
                    expectAnswerMatches(frame, answer);
                    break;
                case FrameLink::Outcome::Forwarded:
                    ++forwarded;
                    EXPECT_EQ(link.pollWait(answer), FrameLink::WaitResult::TimedOut);
                    break;
                default:
                    break;
            }
            // An ASSERT inside expectAnswerMatches returns only from that helper, so the loop
            // checks for a fatal failure itself and stops.
            if (HasFatalFailure()) return;
        }
    }
    // The generator must reach both paths, or the run proves little.
    EXPECT_GT(answered, kRounds / 4);
    EXPECT_GT(forwarded, 0);
}

// Random wire bytes are decoded, the result is re-encoded, and the re-encoded bytes must decode to
// the same body as one complete frame.
TEST(FrameFuzz, DecoderOutputReencodesToItself) {
    Generator gen(7);
    protocol_phy phy;
    for (int round = 0; round < 20000; ++round) {
        Bytes wire(gen.below(200));
        for (auto& b : wire) b = gen.wireByte();
        Bytes body(wire.size());
        uint8_t complete = 0;
        // The buffer is sized to the wire, and decoding never grows data, so it is trimmed to the
        // length returned.
        body.resize(phy.data_transf_meaning(wire.data(), body.data(), wire.size(), complete));
        ASSERT_LE(body.size(), wire.size());
        Bytes again = protocol_phy::encode(body.data(), body.size());
        Bytes back(again.size());
        back.resize(phy.data_transf_meaning(again.data(), back.data(), again.size(), complete));
        // A freshly encoded body always ends as a complete frame, even when the random input did
        // not.
        ASSERT_EQ(complete, 1);
        ASSERT_EQ(back, body);
    }
}

}  // namespace
