/*
 * Runs the flash commands, erase 0x70, write 0x71 and read 0x72, through the protocol dispatcher
 * and checks the status byte each one answers: 0 means accepted and 1 means refused. chip() reads
 * the simulated SPI chip directly, so a test can compare what the protocol reports with where the
 * bytes really land.
 */
#include <gtest/gtest.h>

#include "tests/protocol/protocol_fixture.h"

namespace {

class FlashTest : public ProtocolTest {
protected:
    uint8_t erase(uint32_t address, uint8_t unitCode, uint8_t count) {
        Request r = Request::local(0x70);
        r.u32(address).u8(unitCode).u8(count);
        EXPECT_EQ(r.send(), 1);
        return r.status();
    }
    uint8_t write(Request r, uint32_t address, const std::vector<uint8_t>& data) {
        r.block(address, static_cast<uint16_t>(data.size())).bytes(data);
        EXPECT_EQ(r.send(), 1);
        return r.status();
    }
    // A refused read answers the status byte alone, so the length is checked only after status 0.
    // For example, n = 3 answers 4 bytes.
    std::vector<uint8_t> read(Request r, uint32_t address, uint16_t n) {
        r.block(address, n);
        int answer = r.send();
        if (r.status() != 0) return {};
        EXPECT_EQ(answer, n + 1);
        return r.data(n);
    }
    std::vector<uint8_t> chip(int chipSelect, uint32_t address, uint32_t n) {
        std::vector<uint8_t> out(n);
        fpga.drv()->FPGA_SPI_FLASH_VBYONE_READ(chipSelect, address, n, out.data());
        return out;
    }
};

// Each unit must be aligned to its own size: 0x02008000 is a 32K boundary but not a 64K one.
// Device 8 holds 64K, so 16 sectors of 4K fit and 17 do not.
TEST_F(FlashTest, EraseRefusals) {
    struct Case {
        const char* name;
        uint32_t address;
        uint8_t unitCode, count, status;
    } cases[] = {
        {"4K sector", 0x02001000, 1, 1, 0},
        {"not sector aligned", 0x02001800, 1, 1, 1},
        {"32K on sector 8", 0x02008000, 2, 1, 0},
        {"32K on sector 4", 0x02004000, 2, 1, 1},
        {"64K on sector 16", 0x02010000, 4, 1, 0},
        {"64K on sector 8", 0x02008000, 4, 1, 1},
        {"unknown unit", 0x02000000, 3, 1, 1},
        {"last 64K block", 0x027F0000, 4, 0, 0},  // count 0 erases one
        {"past the end", 0x027F0000, 4, 2, 1},
        {"scaler flash", 0x04FF0000, 4, 255, 0},
        {"device 0 window start", 0x00480000, 1, 1, 0},
        {"device 0 window last", 0x004C0000, 1, 1, 0},
        {"device 0 below window", 0x0047F000, 1, 1, 1},
        {"device 0 above window", 0x004C1000, 1, 1, 1},
        {"device 8", 0x08000000, 1, 16, 0},
        {"device 8 past 64K", 0x08000000, 1, 17, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(erase(c.address, c.unitCode, c.count), c.status) << c.name;
}

// Device 0's window at 0x00480000 sits on chip 2 at offset 0x334000. A byte just outside the
// window on either side is refused.
TEST_F(FlashTest, Device0WritesLandBelowTheWindow) {
    ASSERT_EQ(write(Request::local(0x71), 0x00480000, {0x12, 0x34, 0x56}), 0);
    EXPECT_EQ(chip(2, 0x334000, 3), (std::vector<uint8_t>{0x12, 0x34, 0x56}));
    EXPECT_EQ(read(Request::local(0x72), 0x00480000, 3), (std::vector<uint8_t>{0x12, 0x34, 0x56}));

    EXPECT_EQ(erase(0x00480000, 1, 1), 0);
    EXPECT_EQ(chip(2, 0x334000, 3), (std::vector<uint8_t>(3, 0xFF)));
    EXPECT_EQ(write(Request::local(0x71), 0x0047FFFF, {1}), 1);
    EXPECT_EQ(write(Request::local(0x71), 0x004C0001, {1}), 1);
}

TEST_F(FlashTest, DevicesMapToTheirChips) {
    struct Case {
        uint32_t address;
        int chipSelect;  // 0: not on a sending-card flash
    } cases[] = {{0x01100000, 2}, {0x02100100, 2}, {0x03100200, 3},
                 {0x07100300, 2}, {0x09100400, 2}, {0x04100500, 0}};
    // The value is raised before each case, so no case writes a value that an earlier case left on
    // a chip.
    uint8_t value = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        ++value;
        ASSERT_EQ(write(Request::local(0x71), c.address, {value}), 0);
        EXPECT_EQ(read(Request::local(0x72), c.address, 1), std::vector<uint8_t>{value});
        // Unmapped devices are still read from chip 2 at the same low 24 bits, to show that
        // nothing landed there.
        uint8_t onChip = chip(c.chipSelect ? c.chipSelect : 2, c.address & 0xFFFFFF, 1)[0];
        EXPECT_EQ(onChip == value, c.chipSelect != 0);
    }
}

// Unit byte 2 reaches chip 3. Unit byte 7 reads chip 2, which this write left erased.
TEST_F(FlashTest, CardFramesUseTheirUnitsFlash) {
    ASSERT_EQ(write(Request::card(0x71, 2), 0x1000, {0xC3}), 0);
    EXPECT_EQ(chip(3, 0x1000, 1)[0], 0xC3);
    EXPECT_EQ(chip(2, 0x1000, 1)[0], 0xFF);
    EXPECT_EQ(read(Request::card(0x72, 7), 0x1000, 1)[0], 0xFF);  // odd unit byte: unit 1
    EXPECT_EQ(read(Request::card(0x72, 2), 0x1000, 1)[0], 0xC3);
}

// 0x027FFFFF is the last byte of device 2 and 0x0800FFFF the last byte of device 8, so a second
// byte at either address runs past the end.
TEST_F(FlashTest, WritesAndReadsStayInsideTheDevice) {
    EXPECT_EQ(write(Request::local(0x71), 0x027FFFFF, {1}), 0);
    EXPECT_EQ(write(Request::local(0x71), 0x027FFFFF, {1, 2}), 1);
    EXPECT_EQ(write(Request::local(0x71), 0x0800FFFF, {1, 2}), 1);
    Request past = Request::local(0x72);
    past.block(0x027FFFFF, 2);
    EXPECT_EQ(past.send(), 1);
    EXPECT_EQ(past.status(), 1);
    EXPECT_EQ(read(Request::local(0x72), 0x02000000, 0), std::vector<uint8_t>{});
}

// 0xFFFF data bytes plus the status byte give 0x10000, the largest answer a 16-bit length can ask
// for.
TEST_F(FlashTest, LargestReadFitsTheAnswerBuffer) {
    Request r = Request::local(0x72);
    r.block(0x02000000, 0xFFFF);
    EXPECT_EQ(r.send(), 0x10000);
    EXPECT_EQ(r.status(), 0);
}

}  // namespace
