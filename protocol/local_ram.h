#pragma once
#include <cstdint>

// The processor's own address space as the parameter-RAM commands see it:
// parameter image, user modes, identification, screenshot transfer, device
// values and the 4G module's block.
namespace LocalRam {
// 0 done, 1 refused (nothing written).
uint8_t write(uint32_t address, const uint8_t* data, uint32_t n);
// Produces each byte from its own address, in order; unknown addresses read 0.
void read(uint32_t address, uint32_t n, uint8_t* out);
}  // namespace LocalRam
