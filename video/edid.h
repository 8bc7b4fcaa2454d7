#pragma once
#include <array>
#include <cstdint>

// EDID images as the input slots offer them to a source: 256 bytes, a base
// block (bytes 0..127, with detailed timings at 54 and 72) and one extension.
namespace Edid {
using Image = std::array<uint8_t, 256>;
constexpr int kFirstTiming = 54;
constexpr int kSecondTiming = 72;

// 8-bit sum of `length` bytes added to `seed`.
uint8_t sum(uint8_t seed, const uint8_t* data, int length);
// Header bytes 00 FF FF FF FF FF FF 00 and bytes 0..127 summing to 0.
bool baseBlockValid(const uint8_t* image);

// The product's images: one per IT6602 slot (0..2), one for the iTE6805 slot.
const Image& defaultImage(int slot);

// Blanking the slot offers for a user-defined resolution.
struct Blanking {
    int hFront, hSync, hBack;
    int vFront, vSync, vBack;
};
const Blanking& customBlanking(int slot);
// Pixel clock in 10 kHz units for width x height at `refresh` Hz on `slot`.
uint32_t customPixelClock(int width, int height, int refresh, int slot);
// Writes a user-defined timing into both descriptor positions and fixes the
// checksum. Refuses (false, image untouched) a timing the descriptor cannot
// carry: zero sizes or rate, sizes above 4095, a clock above 655.35 MHz.
bool setCustomTiming(Image& image, int width, int height, int refresh, int slot);
}  // namespace Edid
