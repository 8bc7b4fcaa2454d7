#pragma once
#include <cstdint>

// The flash a flash command addresses. Local frames name a device in address
// bits 24-31; other frames reach the sending card of their unit.
struct FlashDevice {
    enum Kind { Card, Scaler, Ignored };
    Kind kind = Card;
    int chipSelect = 2;
    uint32_t size = 0x800000;  // bytes of the address space the device answers to
    uint32_t address = 0;      // byte address within the device
    bool window = false;       // device 0: a window onto chip select 2

    // Device 0 answers to sectors 1152..1216, stored 0x14C000 bytes lower.
    static constexpr uint32_t kWindowFirstSector = 1152;
    static constexpr uint32_t kWindowLastSector = 1216;
    static constexpr uint32_t kWindowShift = 0x14C000;

    static FlashDevice decode(const uint8_t* body);
    uint32_t stored(uint32_t at) const { return window ? at - kWindowShift : at; }
};
