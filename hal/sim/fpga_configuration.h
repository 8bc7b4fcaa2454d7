#pragma once
// The configuration the simulated FPGA loads from its flash when it powers
// up or leaves reset: "SIMFPGA" and a zero byte, the version its registers
// 28..31 then show, and filler up to the image's size. An erased or foreign
// flash leaves the logic with the version of its board file.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hal::sim::fpga_configuration {

constexpr size_t kHeadSize = 12;
// `version`: registers 28..31 (fuc, date, month, year; the last three BCD).
std::vector<uint8_t> make(const uint8_t version[4], size_t size);
// The version a configuration's first kHeadSize bytes carry; false for none.
bool versionOf(const uint8_t* head, uint8_t version[4]);

}  // namespace hal::sim::fpga_configuration
