/*
 * Builds and checks the simulated FPGA's flash image: a 20-byte head (magic, version, length, CRC)
 * followed by filler. make() writes the head over the generated filler, lengthOf() reads the
 * claimed length from a head alone, and check() requires that length to match and the CRC over
 * everything after the head to agree before it hands out the version. All multi-byte fields are
 * little-endian.
 */
#include "hal/sim/fpga_configuration.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace hal::sim::fpga_configuration {
namespace {

constexpr uint8_t kMagic[8] = {'S', 'I', 'M', 'F', 'P', 'G', 'A', 0};
// Byte offsets within the head: magic at 0..7, version at 8..11, length at 12..15, CRC at 16..19.
constexpr size_t kVersionAt = 8, kLengthAt = 12, kCrcAt = 16;

uint32_t crc32(const uint8_t* data, size_t length) {
    // The table for the common reflected CRC-32 (polynomial 0xEDB88320) is built once, on first
    // use.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // The initial value and the final inversion are both all ones, so an empty body gives a CRC of
    // 0.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t get32(const uint8_t* at) {
    // The top byte is widened before shifting by 24, so a value of 0x80 or more does not overflow
    // a signed int.
    return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

}  // namespace

std::vector<uint8_t> make(const uint8_t version[4], size_t size) {
    // A size below the head size still yields a bare 20-byte image with an empty body.
    std::vector<uint8_t> image(std::max(size, kHeadSize));
    std::memcpy(image.data(), kMagic, sizeof kMagic);
    std::memcpy(image.data() + kVersionAt, version, 4);
    for (size_t i = kHeadSize; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 131 + (i >> 9));  // not blank, not repetitive
    put32(image.data() + kLengthAt, static_cast<uint32_t>(image.size()));
    put32(image.data() + kCrcAt, crc32(image.data() + kHeadSize, image.size() - kHeadSize));
    return image;
}

size_t lengthOf(const uint8_t* head) {
    if (std::memcmp(head, kMagic, sizeof kMagic) != 0) return 0;
    const uint32_t length = get32(head + kLengthAt);
    // A claimed length shorter than the head counts as no head, so 0 always means "not an image".
    return length < kHeadSize ? 0 : length;
}

bool check(const uint8_t* image, size_t length, uint8_t version[4]) {
    if (length < kHeadSize || lengthOf(image) != length ||
        crc32(image + kHeadSize, length - kHeadSize) != get32(image + kCrcAt))
        return false;
    // The version is copied out only for an image that passed every check.
    std::memcpy(version, image + kVersionAt, 4);
    return true;
}

}  // namespace hal::sim::fpga_configuration
