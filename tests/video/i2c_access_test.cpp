/*
 * Tests the I2C driver against a simulated register-file chip attached to bus 0. The chip model
 * keeps every write, takes its first byte as the register index and stores the remaining bytes at
 * consecutive registers, wrapping at 256. A read returns bytes from the last index without moving
 * it. So a write followed by a read of an overlapping register shows what the driver put on the
 * bus. A table of read cases then covers lengths, an empty address and a refusing chip, and three
 * writes check the write size limit.
 */
#include "video/i2c_access.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/test_root.h"

namespace {

// A register-file chip: the first byte written is the register index.
class RegisterChip : public hal::sim::I2cChipModel {
public:
    // A refusing chip stores nothing. Otherwise it logs the raw bytes, e.g. {0x10, 1, 2, 3} sets
    // index 0x10 and fills registers 0x10 to 0x12 with 1, 2, 3.
    bool write(const uint8_t* data, size_t length) override {
        if (nack) return false;
        writes.emplace_back(data, data + length);
        index = data[0];
        for (size_t i = 1; i < length; ++i) regs[(index + i - 1) & 0xFF] = data[i];
        return true;
    }
    // Reads start at the index set by the last write, so a read at a new register needs the driver
    // to write the register byte first.
    bool read(uint8_t* data, size_t length) override {
        if (nack) return false;
        for (size_t i = 0; i < length; ++i) data[i] = regs[(index + i) & 0xFF];
        return true;
    }
    bool nack = false;
    uint8_t index = 0;
    uint8_t regs[256] = {};
    std::vector<std::vector<uint8_t>> writes;
};

TEST(I2cAccess, RegisterWritesAndReads) {
    TestRoot root;
    auto chip = std::make_shared<RegisterChip>();
    // The model is attached at the 7-bit address 0x4C, while the driver calls below pass the 8-bit
    // form 0x98.
    root.board().attachI2cModel(0, 0x98 >> 1, chip);
    Drv_I2C0 i2c;
    int fd = i2c.initialize();
    ASSERT_GE(fd, 0);

    const uint8_t data[3] = {1, 2, 3};
    // The driver returns 1 on success, and the chip sees the register byte in front of the data.
    EXPECT_EQ(i2c.i2c_write(fd, 0x98, 0x10, data, 3), 1);
    ASSERT_EQ(chip->writes.size(), 1u);
    EXPECT_EQ(chip->writes[0], (std::vector<uint8_t>{0x10, 1, 2, 3}));

    uint8_t buf[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // Register 0x11 and the one after it hold 2 and 3 from the write above. buf[2] keeps 0xEE
    // because only two bytes may be filled.
    EXPECT_EQ(i2c.i2c_read(fd, 0x98, 0x11, buf, 2), 1);
    EXPECT_EQ(buf[0], 2);
    EXPECT_EQ(buf[1], 3);
    EXPECT_EQ(buf[2], 0xEE);

    // Zero and negative lengths succeed without touching the buffer. Address 0x90 has no chip and
    // a NACK fails. 101 bytes are refused while 100 are read, which puts the read limit at 100
    // bytes.
    struct Case {
        const char* name;
        uint8_t addr8;
        int len;
        bool nack;
        int result;
        bool untouched;
    } cases[] = {
        {"zero bytes", 0x98, 0, false, 1, true},
        {"negative length", 0x98, -3, false, 1, true},
        {"nobody at the address", 0x90, 2, false, 0, true},
        {"chip says no", 0x98, 2, true, 0, true},
        {"more than the buffer", 0x98, 101, false, 0, true},
        {"the whole buffer", 0x98, 100, false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chip->nack = c.nack;
        std::vector<uint8_t> out(128, 0xEE);
        EXPECT_EQ(i2c.i2c_read(fd, c.addr8, 0x10, out.data(), c.len), c.result);
        EXPECT_EQ(out[0] == 0xEE, c.untouched);
        EXPECT_EQ(out[100], 0xEE);  // never past the 100-byte limit
    }
    chip->nack = false;
    std::vector<uint8_t> big(256, 1);
    // 256 data bytes are refused and 255 accepted. A write to the empty address 0x90 fails even
    // for a single byte.
    EXPECT_EQ(i2c.i2c_write(fd, 0x98, 0, big.data(), 256), 0);
    EXPECT_EQ(i2c.i2c_write(fd, 0x98, 0, big.data(), 255), 1);
    EXPECT_EQ(i2c.i2c_write(fd, 0x90, 0, big.data(), 1), 0);
}

}  // namespace
