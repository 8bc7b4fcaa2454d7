#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "hal/i2c_bus.h"

// Register access to the chips on an I2C bus, addressed the way the board's
// documentation names them: 8-bit bus addresses (the 7-bit address shifted
// left), a register index, then data. Bounds follow what one bus transfer of
// the chip drivers carries: 255 bytes written, 100 bytes read.
class I2cPort {
public:
    static constexpr size_t kMaxWrite = 255;
    static constexpr size_t kMaxRead = 100;

    explicit I2cPort(std::unique_ptr<hal::I2cBus> bus) : bus_(std::move(bus)) {}

    // Register index followed by `length` data bytes, in one transfer.
    bool write(uint8_t addr8, uint8_t reg, const uint8_t* data, size_t length);
    bool writeByte(uint8_t addr8, uint8_t reg, uint8_t value) {
        return write(addr8, reg, &value, 1);
    }
    // Register index written, then `length` bytes read, in one transfer.
    bool read(uint8_t addr8, uint8_t reg, uint8_t* data, size_t length);
    bool readByte(uint8_t addr8, uint8_t reg, uint8_t& value) {
        return read(addr8, reg, &value, 1);
    }
    // Bare transfers for chips without registers (switch, expander).
    bool writeRaw(uint8_t addr8, uint8_t value);
    bool readRaw(uint8_t addr8, uint8_t& value);

private:
    std::unique_ptr<hal::I2cBus> bus_;
};
