#pragma once
#include <cstdint>

namespace hal::soc {

// The SoC register window the application maps through /dev/mem.
constexpr uint32_t kWindowBase = 0x1F000000;
constexpr uint32_t kWindowLength = 0x2B0000;
// Three 32-bit unique-identifier words, then the efuse control word whose
// bit 8 must be cleared after reading them.
constexpr uint32_t kUidOffset = 0x7000;
constexpr uint32_t kUidControlOffset = 0x700C;

}  // namespace hal::soc
