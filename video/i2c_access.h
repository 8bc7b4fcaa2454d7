#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "hal/i2c_bus.h"

// Register access to the chips on the first I2C bus (HDMI receivers and
// transmitters, clock generators, EDID memories, the switch and expander).
// Addresses are the chips' 8-bit bus addresses; the 7-bit address is
// addr8 >> 1. No lock of its own: each chip driver's user serialises its
// transfers. Bounds follow what one transfer of the chip drivers carries.
class Drv_I2C0 {
public:
    static constexpr int kMaxWrite = 255;
    static constexpr int kMaxRead = 100;

    // Bus 0 of the current board, opened on first use (again after a board change).
    Drv_I2C0() = default;
    // A given bus, kept for the object's life.
    explicit Drv_I2C0(std::unique_ptr<hal::I2cBus> bus) : bus_(std::move(bus)), fixed_(true) {}

    // Opens bus 0; returns a descriptor (≥ 0) or −1.
    int initialize();
    // Register index then `len` data bytes in one message. 1 done, 0 failed.
    int i2c_write(int fd, uint8_t addr8, uint8_t reg, const uint8_t* data, int len);
    // Register index written, then `len` bytes read. A `len` of 0 or less
    // succeeds and leaves `buf` untouched. 1 done, 0 failed.
    int i2c_read(int fd, uint8_t addr8, uint8_t reg, uint8_t* buf, int len);

    bool writeByte(uint8_t addr8, uint8_t reg, uint8_t value) {
        return i2c_write(0, addr8, reg, &value, 1) == 1;
    }
    bool readByte(uint8_t addr8, uint8_t reg, uint8_t& value) {
        return i2c_read(0, addr8, reg, &value, 1) == 1;
    }
    // Bare one-byte transfers for chips without registers (switch, expander).
    bool writeRaw(uint8_t addr8, uint8_t value);
    bool readRaw(uint8_t addr8, uint8_t& value);

private:
    hal::I2cBus* bus();
    std::unique_ptr<hal::I2cBus> bus_;
    bool fixed_ = false;
    uint64_t generation_ = ~uint64_t{0};
};
