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

// Pad lines of the sending card's SPI bus, offsets inside the window above.
// Each pad is a 16-bit register: kPadReleased (0x0010) or kPadAsserted (0).
namespace hal::soc::pads {
constexpr uint32_t kPadReleased = 0x0010;
constexpr uint32_t kPadAsserted = 0x0000;
constexpr uint32_t kSpiSel0 = 0x207810;   // FPGA A or flash A addressed
constexpr uint32_t kSpiSel1 = 0x207900;   // FPGA B or flash B addressed
constexpr uint32_t kFpga0Cmd = 0x207838;  // released while the command word is clocked
constexpr uint32_t kFpga1Cmd = 0x207954;
constexpr uint32_t kFlash0Acc = 0x207860;  // asserted while the SoC reaches flash A
constexpr uint32_t kFlash1Acc = 0x207950;
constexpr uint32_t kFpga0Rst = 0x207858;  // asserted holds FPGA A in reset
constexpr uint32_t kFpga1Rst = 0x207864;
constexpr uint32_t kFpga0Irq = 0x207908;  // input: bit 0 = interrupt pending
constexpr uint32_t kFpga1Irq = 0x207910;
constexpr uint32_t kRxResetA = 0x207940;  // HDMI receiver reset lines
constexpr uint32_t kRxResetB = 0x207944;
}  // namespace hal::soc::pads
