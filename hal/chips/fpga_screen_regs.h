#pragma once
// Registers of the sending card's FPGA that decide what the LED screen shows
// of the picture it carries: the screen black switch and the brightness. The
// sending-card manager writes them, the simulated FPGA keeps them and the
// canvas picture obeys them.
#include <cstdint>

namespace fpga_screen {

constexpr int kControl = 0;
constexpr uint8_t kBlackBit = 0x04;  // set: the screen is blanked
constexpr int kBrightness = 6;       // 0 dark .. 255 full; full after power-on
constexpr uint8_t kFullBrightness = 0xFF;

}  // namespace fpga_screen
