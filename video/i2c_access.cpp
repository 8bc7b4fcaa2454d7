/*
 * Gives the chip drivers register access and bare byte access over I2C bus 0, shifting each 8-bit
 * address right to get the 7-bit one. bus() opens the current board's bus lazily and reopens it
 * when the board generation changes, unless a bus was handed in at construction.
 */
#include "video/i2c_access.h"

#include <cstring>

#include "hal/board.h"

// A new board (tests swap boards) means a new bus: re-open it.
hal::I2cBus* Drv_I2C0::bus() {
    if (fixed_) return bus_.get();
    uint64_t gen = hal::boardGeneration();
    // A missing bus or a changed generation triggers a reopen. If opening fails, bus_ stays null
    // and the next call tries again.
    if (!bus_ || gen != generation_) {
        bus_ = hal::board().openI2c(0);
        generation_ = gen;
    }
    return bus_.get();
}

int Drv_I2C0::initialize() { return bus() ? 0 : -1; }

int Drv_I2C0::i2c_write(int, uint8_t addr8, uint8_t reg, const uint8_t* data, int len) {
    // This check runs before the bus is touched: a bad length, or null data with a nonzero length,
    // returns 0 and sends nothing.
    if (len < 0 || len > kMaxWrite || (len > 0 && !data)) return 0;
    uint8_t message[kMaxWrite + 1];
    message[0] = reg;
    if (len > 0) std::memcpy(message + 1, data, static_cast<size_t>(len));
    hal::I2cBus* b = bus();
    return b && b->write(static_cast<uint8_t>(addr8 >> 1), message, static_cast<size_t>(len) + 1)
               ? 1
               : 0;
}

int Drv_I2C0::i2c_read(int, uint8_t addr8, uint8_t reg, uint8_t* buf, int len) {
    // A failed bus read leaves buf untouched, since bytes reach it only from the staging copy.
    if (len <= 0) return 1;
    if (len > kMaxRead || !buf) return 0;
    uint8_t staging[kMaxRead] = {};
    hal::I2cBus* b = bus();
    if (!b ||
        !b->readRegister(static_cast<uint8_t>(addr8 >> 1), reg, staging, static_cast<size_t>(len)))
        return 0;
    std::memcpy(buf, staging, static_cast<size_t>(len));
    return 1;
}

bool Drv_I2C0::writeRaw(uint8_t addr8, uint8_t value) {
    hal::I2cBus* b = bus();
    return b && b->write(static_cast<uint8_t>(addr8 >> 1), &value, 1);
}

bool Drv_I2C0::readRaw(uint8_t addr8, uint8_t& value) {
    hal::I2cBus* b = bus();
    return b && b->read(static_cast<uint8_t>(addr8 >> 1), &value, 1);
}
