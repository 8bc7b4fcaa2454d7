#pragma once
#include <cstdint>

// What the PC tool reads at 0x600000-0x600C7F to identify the processor:
// a fixed header, identification blocks A and B and the descriptor block
// (local registers 37 and up). Unlisted addresses read 0.
namespace IdentBlocks {
constexpr uint32_t kFirst = 0x600000;
constexpr uint32_t kEnd = 0x600C80;
uint8_t byteAt(uint32_t address);
}  // namespace IdentBlocks
