#pragma once
#include <array>
#include <cstdint>

// The device values read at 0xA0000000-0xA0000FFF: identity, state of the
// sending card, canvas size and the cloud settings.
namespace DeviceValues {
constexpr uint32_t kBase = 0xA0000000;
constexpr uint32_t kSize = 0x1000;
std::array<uint8_t, kSize> build();
}  // namespace DeviceValues
