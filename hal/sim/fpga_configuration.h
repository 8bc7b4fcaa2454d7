#pragma once
// The configuration the simulated FPGA loads from its flash when it powers
// up or leaves reset: "SIMFPGA" and a zero byte, the version its registers
// 28..31 then show, the image's whole length and the CRC-32 of what follows
// its head, then filler up to that length. As a configuration loader does,
// the logic runs only an image whose length and checksum hold; anything else
// (programming cut short, an erased or foreign flash) leaves it unconfigured.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hal::sim::fpga_configuration {

constexpr size_t kHeadSize = 20;
// `version`: registers 28..31 (fuc, date, month, year; the last three BCD).
std::vector<uint8_t> make(const uint8_t version[4], size_t size);
// The whole image's length its first kHeadSize bytes give; 0 for no head.
size_t lengthOf(const uint8_t* head);
// Whether `image` (lengthOf() bytes) is whole: then fills its version.
bool check(const uint8_t* image, size_t length, uint8_t version[4]);

}  // namespace hal::sim::fpga_configuration
