#pragma once
#include <cstdint>

// The sending card's RAM areas as the parameter-RAM commands address them:
// type in address bits 24-27, sub-area in bits 12-15, the rest an offset.
namespace CardRam {
// 0 done, 1 when the area's limit is exceeded (nothing written).
uint8_t write(uint32_t address, const uint8_t* data, uint32_t n, int unit);
// False when the area's limit is exceeded; else `out` holds the n bytes.
bool read(uint32_t address, uint32_t n, int unit, uint8_t* out);
}  // namespace CardRam
