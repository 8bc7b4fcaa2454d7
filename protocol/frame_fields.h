#pragma once
#include <cstddef>
#include <cstdint>

#include "protocol/protocol_phy.h"

// Field access for frame bodies and answers (little-endian).
namespace FrameField {
constexpr size_t kPayload = Frame::kHeaderSize;  // first payload / status byte
constexpr uint8_t kDone = 0;
constexpr uint8_t kRefused = 1;

inline uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t u32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void put16(uint8_t* p, uint16_t v) {
    p[0] = v & 0xFF;
    p[1] = v >> 8;
}
inline void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF;
}

inline bool isLocal(const uint8_t* body) { return Frame::isLocal(Frame::destination(body)); }
// Sending-card unit index: 0 (unit 1) unless byte 6 is 0 and byte 7 names unit 2.
inline int unit(const uint8_t* body) {
    return body[6] == 0 && (body[7] == 1 || body[7] == 2) ? body[7] - 1 : 0;
}
// Whether the request (without check byte) holds `bytes` bytes from offset 0.
inline bool holds(size_t length, size_t bytes) { return length >= bytes; }
// Writes a one-byte status answer.
inline int status(uint8_t* body, uint8_t value) {
    body[kPayload] = value;
    return 1;
}
}  // namespace FrameField
