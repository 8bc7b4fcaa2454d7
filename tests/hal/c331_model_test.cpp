#include "hal/sim/c331_model.h"

#include <gtest/gtest.h>

#include "hal/chips/c331_regs.h"

namespace {

namespace r = c331reg;
using hal::sim::C331Model;

// Raw two-byte frames, as the chip sees them.
struct Wire {
    C331Model chip{""};
    void write(uint8_t address, uint8_t value) {
        uint8_t tx[2] = {static_cast<uint8_t>(0x80 | address), value}, rx[2];
        chip.transfer(tx, rx, 2);
    }
    uint8_t read(uint8_t address) {
        uint8_t tx[2] = {address, 0xFF}, rx[2] = {};
        chip.transfer(tx, rx, 2);
        return rx[1];
    }
    void address(uint32_t a) {
        for (int i = 0; i < 4; ++i) write(0x4E + i, static_cast<uint8_t>(a >> (8 * i)));
    }
};

TEST(C331Model, BanksIdentityAndLog) {
    Wire w;
    w.write(0, 0xB2);
    EXPECT_EQ(w.read(0x08), r::kChipIdValue);
    w.write(0x08, 0x00);  // the identity cannot be written
    EXPECT_EQ(w.read(0x08), r::kChipIdValue);
    w.write(0, 0x1D);
    w.write(0x10, 3);
    w.write(0, 0x2D);
    w.write(0x10, 4);
    EXPECT_EQ(w.chip.reg(0x1D, 0x10), 3);
    EXPECT_EQ(w.chip.value(r::kOchWindow, 16), 3u);
    EXPECT_EQ(w.chip.value(r::kOchWindow, 32), 4u);
    ASSERT_EQ(w.chip.log().size(), 3u);  // bank selects are not register writes
    EXPECT_EQ(w.chip.log()[1].bank, 0x1D);
    EXPECT_EQ(w.chip.frames(), 8u);
    EXPECT_EQ(w.chip.registerWrites(), 3u);
}

TEST(C331Model, FlashProgramsPagesEraseUnitsAndReads) {
    Wire w;
    w.write(0, 4);
    // Page program: bytes buffered, programmed when the next address is set;
    // a page wraps inside its 256 bytes and only clears bits.
    w.write(0x47, r::kSflModeReadWrite);
    w.address(0x1FE);
    for (uint8_t v : {0x11, 0x22, 0x33, 0x44}) w.write(0x52, v);
    EXPECT_EQ(w.chip.flashRead(0x1FE, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
    w.address(0x202);
    EXPECT_EQ(w.chip.flashRead(0x1FE, 2), (std::vector<uint8_t>{0x11, 0x22}));
    EXPECT_EQ(w.chip.flashRead(0x100, 2), (std::vector<uint8_t>{0x33, 0x44}));
    EXPECT_EQ(w.chip.flashRead(0x200, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
    w.address(0x1FE);
    w.write(0x52, 0xF0);
    w.address(0);
    EXPECT_EQ(w.chip.flashRead(0x1FE, 1)[0], 0x10);  // 0x11 AND 0xF0

    // Read: start at the latched address, the pointer advances per byte.
    w.address(0x1FE);
    w.write(0x53, 1);
    EXPECT_EQ(w.read(0x53) & r::kDtCtlReadBusy, 0);
    EXPECT_EQ(w.read(0x52), 0x10);
    EXPECT_EQ(w.read(0x52), 0x22);

    // Erase: the aligned unit holding the address, by the erase command.
    w.write(0x47, r::kSflModeErase);
    w.write(0x4B, r::kSflCmdErase4K);
    w.address(0x0123);
    w.write(0x48, r::kSflCtlStartErase);
    EXPECT_EQ(w.chip.flashRead(0x100, 1)[0], 0xFF);
    EXPECT_EQ(w.chip.flashRead(0x1FF, 1)[0], 0xFF);

    // A dead flash keeps its busy bits.
    w.chip.setFlashStuck(true);
    EXPECT_NE(w.read(0x54) & r::kStatEBusy, 0);
    EXPECT_NE(w.read(0x55) & r::kRdsrWip, 0);
}

}  // namespace
