/*
 * Simulates a light-sensor card: addressed() picks out frames meant for it, and receive() verifies
 * the XOR check byte, serves a read of the sensor block and builds the reply. The reply goes back
 * to the sender with a status byte and its own check byte. The level and read count are atomics,
 * so back doors can run alongside receive().
 */
#include "hal/sim/function_card.h"

#include <algorithm>

namespace hal::sim {
namespace {
constexpr size_t kHeader = 10;
constexpr uint8_t kReadRam = 0x61;

uint8_t xorOf(const uint8_t* p, size_t n) {
    uint8_t x = 0;
    for (size_t i = 0; i < n; ++i) x ^= p[i];
    return x;
}
}  // namespace

void FunctionCard::setLevel(int level) { level_ = std::clamp(level, 1, 16); }

bool FunctionCard::addressed(const uint8_t* frame) {
    // The high nibble of byte 1, 4 to 7, covers addresses 0x4000-0x7FFF.
    const int group = frame[1] >> 4;
    return group >= 4 && group <= 7;
}

std::vector<uint8_t> FunctionCard::receive(const uint8_t* frame, size_t length) {
    // The last byte must equal the XOR of all bytes before it, and a frame needs at least the
    // 10-byte header plus the check byte.
    if (silent_ || length < kHeader + 1 || xorOf(frame, length - 1) != frame[length - 1]) return {};
    std::vector<uint8_t> data;
    uint8_t status = 1;
    const uint8_t* p = frame + kHeader;
    const size_t n = length - kHeader - 1;
    // The payload is a 4-byte little-endian address and a 2-byte length. Any other command,
    // address or a length over 128 gets status 1 and no data.
    if (frame[9] == kReadRam && n >= 6) {
        const uint32_t address =
            p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
        const size_t len = static_cast<size_t>(p[4] | (p[5] << 8));
        if (address == kSensorAddress && len <= kBlockSize) {
            std::vector<uint8_t> block(kBlockSize, 0);
            block[kValidAt] = 0xFF;
            block[kLevelAt] = static_cast<uint8_t>(level_.load());
            data.assign(block.begin(), block.begin() + static_cast<long>(len));
            status = 0;
            reads_++;
        }
    }
    // The reply is 12 bytes plus any data.
    std::vector<uint8_t> a(kHeader + 1 + data.size() + 1);
    a[0] = frame[2];  // back to whoever asked
    a[1] = frame[3];
    a[2] = frame[0];
    a[3] = frame[1];
    a[4] = 0x10;
    a[5] = frame[5];
    a[6] = frame[6];
    // Byte 7 is echoed only when it is in 1..16; anything else comes back as 0.
    a[7] = (frame[7] >= 1 && frame[7] <= 16) ? frame[7] : 0;
    a[8] = 0;
    a[9] = frame[9];
    a[10] = status;
    std::copy(data.begin(), data.end(), a.begin() + 11);
    a.back() = xorOf(a.data(), a.size() - 1);
    return a;
}

}  // namespace hal::sim
