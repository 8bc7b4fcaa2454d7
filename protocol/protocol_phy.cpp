/*
 * Converts between wire frames and frame bodies. The decoder skips to a start byte, undoes the
 * two-byte escapes and stops at the end byte. The encoder writes three start bytes, escapes the
 * four reserved values and closes with the end byte. decodeChecked runs the decoder, then compares
 * the last body byte with the BCC of the bytes before it. The decoder state is reset on each call,
 * so a frame must arrive whole in one input buffer.
 */
#include "protocol/protocol_phy.h"

#include <cstring>

#include "core/utils.h"
#include "protocol/byte_scan.h"

namespace {

// The four bytes the escaping is about; everything else travels as it is.
constexpr uint8_t kReserved[] = {Frame::kStart, 0xA6, Frame::kEnd, 0x5B};

}  // namespace

size_t protocol_phy::data_transf_meaning(const uint8_t* in, uint8_t* out, size_t in_length,
                                         uint8_t& complete) {
    // Body means inside a frame; EscA6 and Esc5B mean the previous byte was an escape lead. Idle
    // holds only until the first start byte, because the end byte leaves the loop.
    enum { Idle = 0, Body = 1, EscA6 = 2, Esc5B = 4 };
    decoderState_ = Idle;
    complete = 0;
    size_t n = 0;
    const uint8_t* p = in;
    const uint8_t* const end = in + in_length;
    while (p < end) {
        if (decoderState_ == Idle) {
            // Outside a frame only a start byte matters.
            const void* start = std::memchr(p, Frame::kStart, static_cast<size_t>(end - p));
            // With no start byte left, nothing of a frame is in the input: n stays 0 and complete
            // stays 0.
            if (!start) break;
            p = static_cast<const uint8_t*>(start);
        } else if (decoderState_ == Body) {
            // Inside the body, bytes up to the next reserved one are copied as they are.
            const uint8_t* mark = ByteScan::findAny(p, end, kReserved);
            // Copies the plain run up to the next reserved byte in one step; `mark` is `end` when
            // there is none.
            std::memcpy(out + n, p, static_cast<size_t>(mark - p));
            n += static_cast<size_t>(mark - p);
            p = mark;
            if (p == end) break;
        }
        // In an escape state neither scan runs, so the byte after a lead is taken here directly.
        const uint8_t b = *p++;
        // Every start byte restarts the body at length 0, so the three opening start bytes leave
        // only what follows the last one.
        if (b == Frame::kStart) {
            decoderState_ = Body;
            complete = 0;
            n = 0;
            continue;
        }
        // Bytes after the end byte are never looked at.
        if (b == Frame::kEnd) {
            decoderState_ = Idle;
            complete = 1;
            break;
        }
        if (b == 0xA6) {
            decoderState_ = EscA6;
            continue;
        }
        if (b == 0x5B) {
            decoderState_ = Esc5B;
            continue;
        }
        // A6 01 gives A6, A6 02 gives A5, 5B 01 gives 5B, 5B 02 gives 5A; a 01 or 02 outside an
        // escape is kept as it is.
        if (b == 0x01) {
            out[n++] = decoderState_ == EscA6 ? 0xA6 : decoderState_ == Esc5B ? 0x5B : 0x01;
        } else if (b == 0x02) {
            out[n++] = decoderState_ == EscA6 ? 0xA5 : decoderState_ == Esc5B ? 0x5A : 0x02;
        } else {
            out[n++] = b;
        }
        decoderState_ = Body;
    }
    return n;
}

size_t protocol_phy::data_re_transf_meaning(uint8_t* out, const uint8_t* in, size_t in_length,
                                            int) {
    size_t n = 0;
    // Three start bytes, which the decoder reduces to one body start.
    out[n++] = Frame::kStart;
    out[n++] = Frame::kStart;
    out[n++] = Frame::kStart;
    const uint8_t* p = in;
    const uint8_t* const end = in + in_length;
    while (p < end) {
        const uint8_t* mark = ByteScan::findAny(p, end, kReserved);
        std::memcpy(out + n, p, static_cast<size_t>(mark - p));
        n += static_cast<size_t>(mark - p);
        if (mark == end) break;
        const uint8_t b = *mark;
        // Example: body 12 A5 34 becomes A5 A5 A5 12 A6 02 34 5A.
        if (b == 0xA5 || b == 0xA6) {
            out[n++] = 0xA6;
            out[n++] = b == 0xA5 ? 0x02 : 0x01;
        } else {
            out[n++] = 0x5B;
            out[n++] = b == 0x5A ? 0x02 : 0x01;
        }
        p = mark + 1;
    }
    out[n++] = Frame::kEnd;
    encoderState_ = 0;
    return n;
}

std::vector<uint8_t> protocol_phy::encode(const uint8_t* body, size_t length) {
    // Worst case: every body byte doubled, plus three start bytes and one end byte. An 11-byte
    // body with every byte reserved gives 26.
    std::vector<uint8_t> wire(2 * length + 4);
    protocol_phy phy;
    // A local protocol_phy keeps this static helper apart from any link's state.
    wire.resize(phy.data_re_transf_meaning(wire.data(), body, length));
    return wire;
}

void protocol_phy::swap_phy_head(uint8_t* body) {
    // Swaps bytes 0-1 (destination) with bytes 2-3 (source).
    for (int i = 0; i < 2; ++i) {
        uint8_t t = body[i];
        body[i] = body[i + 2];
        body[i + 2] = t;
    }
}

bool protocol_phy::decodeChecked(const uint8_t* wire, size_t wireLength, uint8_t* body,
                                 size_t& bodyLength) {
    uint8_t complete = 0;
    bodyLength = data_transf_meaning(wire, body, wireLength, complete);
    // A frame with no end byte, or one shorter than header plus check byte, fails before any
    // check.
    if (!complete || bodyLength < Frame::kMinBody) return false;
    // The check byte is the last body byte and is covered by no BCC itself. It stays counted in
    // bodyLength.
    return body[bodyLength - 1] == Utils::BCC(body, bodyLength - 1);
}
