#pragma once
#include <cstddef>
#include <cstdint>

namespace hal::sim {

// A chip on a simulated SPI chip select: sees exactly the bytes the driver
// clocks out and answers as the real chip would.
class SpiChipModel {
public:
    virtual ~SpiChipModel() = default;
    virtual void transfer(const uint8_t* tx, uint8_t* rx, size_t length) = 0;
};

// A chip on a simulated I2C bus. Returning false is a NACK.
class I2cChipModel {
public:
    virtual ~I2cChipModel() = default;
    virtual bool write(const uint8_t* data, size_t length) = 0;
    virtual bool read(uint8_t* data, size_t length) = 0;
};

}  // namespace hal::sim
