#pragma once
#include <cstdint>

// The debug and service bytes of the parameter RAM (address 0x12000 + n):
// chip presence and EEPROM status bits that the video drivers publish, and
// service requests that a PC tool leaves for them.
namespace ServiceArea {
constexpr uint32_t kBase = 0x12000;
constexpr int kSize = 256;

// Offsets used by the input side.
constexpr int kSourceService = 64;   // receiver reset / hot-plug requests
constexpr int kIte6805Service = 96;  // iTE6805 hot-plug and reset line
constexpr int kChipPresence = 101;   // bit 1 IT66121, bits 2..4 IT6602 slots
constexpr int kEdidStatus = 102;     // bits 0..3 EEPROM readable, 5 switch, 6 probe
constexpr int kTransmitters = 103;   // bits 1, 2 SiI9022 answered

uint8_t get(int offset);
void set(int offset, uint8_t value);
void setBits(int offset, uint8_t bits, bool on);
// Returns the byte and clears it, in one step.
uint8_t take(int offset);
}  // namespace ServiceArea
