#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Wire framing of the control protocol: 0xA5 x3, escaped body, 0x5A.
// Escapes: A5 -> A6 02, A6 -> A6 01, 5A -> 5B 02, 5B -> 5B 01.
namespace Frame {
constexpr uint8_t kStart = 0xA5;
constexpr uint8_t kEnd = 0x5A;
constexpr size_t kHeaderSize = 10;
constexpr size_t kMinBody = kHeaderSize + 1;  // header + check byte
constexpr uint16_t kPcAddress = 0xF010;
constexpr uint16_t kLocalAddress0 = 0xF100;
constexpr uint16_t kLocalAddress1 = 0xF101;
constexpr uint16_t kCardAddressLimit = 0xF000;  // below: a receiving card
// Largest body a frame carries: a 5 MiB file block is never sent in one frame;
// the longest request is a 64 KiB flash/RAM block plus header and slack.
constexpr size_t kMaxBody = 0x10000 + 64;
// Worst case on the wire: every body byte escaped, plus start and end bytes.
constexpr size_t kMaxWire = 3 + 2 * kMaxBody + 1;

inline uint16_t destination(const uint8_t* body) { return body[0] | (body[1] << 8); }
inline uint16_t source(const uint8_t* body) { return body[2] | (body[3] << 8); }
inline bool isLocal(uint16_t address) {
    return address == kLocalAddress0 || address == kLocalAddress1;
}
// An answer: addressed to the PC tool, or sent by a processor itself. A
// request is never either, whatever port it came from.
inline bool isAnswer(const uint8_t* body) {
    return destination(body) == kPcAddress || isLocal(source(body));
}
// A frame from the PC tool to a receiving card, forwarded through the sending card.
inline bool isPassThrough(const uint8_t* body) {
    return destination(body) < kCardAddressLimit && source(body) == kPcAddress;
}
}  // namespace Frame

class protocol_phy {
public:
    // Unescaping decoder. Returns the number of body bytes written to `out`
    // (which must hold `in_length` bytes); `complete` := 1 when an end byte
    // was met. Bytes after the end byte are ignored.
    size_t data_transf_meaning(const uint8_t* in, uint8_t* out, size_t in_length,
                               uint8_t& complete);
    // Escaping encoder. `out` must hold 2 * in_length + 4 bytes. Returns the
    // number of wire bytes written.
    size_t data_re_transf_meaning(uint8_t* out, const uint8_t* in, size_t in_length, int flag = 0);
    // The wire form of a whole body (check byte included), sized to fit.
    static std::vector<uint8_t> encode(const uint8_t* body, size_t length);
    // Exchanges destination and source of a body (answers go back).
    static void swap_phy_head(uint8_t* body);

    // Decodes a wire frame and verifies its check byte. On success the body
    // (with its check byte) is in `body` and its length in `bodyLength`.
    bool decodeChecked(const uint8_t* wire, size_t wireLength, uint8_t* body, size_t& bodyLength);

private:
    uint8_t decoderState_ = 0;
    uint8_t encoderState_ = 0;
};
