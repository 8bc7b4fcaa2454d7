#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

// What the device-information answer carries beyond the Ethernet identity.
namespace DeviceInfo {

constexpr size_t kAnswerLength = 208;          // without the wireless block
constexpr size_t kWirelessAnswerLength = 369;  // with it
constexpr size_t kWirelessAt = 217;            // first byte of the wireless block

// Fills the wireless block (bytes 217-377 of the answer body) once a wireless
// manager exists; unset, the answer ends before the block.
void setWirelessBlock(std::function<void(uint8_t* block)> fill);

}  // namespace DeviceInfo
