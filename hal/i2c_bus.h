#pragma once
#include <cstddef>
#include <cstdint>

namespace hal {

// An I2C bus; `address` is the 7-bit device address.
class I2cBus {
public:
    virtual ~I2cBus() = default;
    virtual bool write(uint8_t address, const uint8_t* data, size_t length) = 0;
    virtual bool read(uint8_t address, uint8_t* data, size_t length) = 0;
    // Register read: write `reg` (without stop), then read `length` bytes.
    virtual bool readRegister(uint8_t address, uint8_t reg, uint8_t* data, size_t length) = 0;
};

}  // namespace hal
