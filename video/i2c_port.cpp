/*
 * Offers the same I2C access over a bus the object owns, which is never reopened. With a null bus,
 * every transfer fails except a zero-length read, which succeeds.
 */
#include "video/i2c_port.h"

#include <vector>

bool I2cPort::write(uint8_t addr8, uint8_t reg, const uint8_t* data, size_t length) {
    if (!bus_ || length > kMaxWrite || (length && !data)) return false;
    // The register index and the data go out together as a single frame of length + 1 bytes.
    std::vector<uint8_t> frame(length + 1);
    frame[0] = reg;
    for (size_t i = 0; i < length; ++i) frame[i + 1] = data[i];
    return bus_->write(addr8 >> 1, frame.data(), frame.size());
}

bool I2cPort::read(uint8_t addr8, uint8_t reg, uint8_t* data, size_t length) {
    if (length == 0) return true;
    if (!bus_ || length > kMaxRead || !data) return false;
    return bus_->readRegister(addr8 >> 1, reg, data, length);
}

bool I2cPort::writeRaw(uint8_t addr8, uint8_t value) {
    return bus_ && bus_->write(addr8 >> 1, &value, 1);
}

bool I2cPort::readRaw(uint8_t addr8, uint8_t& value) {
    return bus_ && bus_->read(addr8 >> 1, &value, 1);
}
