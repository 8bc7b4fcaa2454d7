#include <gtest/gtest.h>

#include "hal/board.h"
#include "hal/sim/video_chips.h"
#include "tests/support/test_root.h"
#include "video/i2c_access.h"
#include "video/it66121_sys.h"
#include "video/service_area.h"
#include "video/sii9022.h"

namespace {

TEST(SiI9022, ModeFollowsFromTheFixedPixelClock) {
    struct Case {
        int w, h, rate;
        int hTotal, vTotal;
        uint16_t clock;
        uint8_t aspect;
    } cases[] = {
        {800, 600, 60, 1525, 683, 6249, 0x18},
        {1920, 1080, 60, 895, 1163, 6245, 0x28},
        {1024, 768, 50, 1468, 851, 6246, 0x18},
    };
    TestRoot root;
    SiI9022 tx(std::make_unique<Drv_I2C0>(hal::board().openI2c(0)));
    auto& chip = root.board().video().sii9022();
    for (const auto& c : cases) {
        SiI9022::Mode m = tx.computeMode(c.w, c.h, c.rate);
        EXPECT_EQ(m.hTotal, c.hTotal);
        EXPECT_EQ(m.vTotal, c.vTotal);
        tx.I2C_set_SiI9022(c.w, c.h, c.rate);
        auto word = [&](int reg) { return chip.reg(0, reg) | chip.reg(0, reg + 1) << 8; };
        EXPECT_EQ(word(0x00), c.clock) << c.w;
        EXPECT_EQ(word(0x02), 100 * c.rate);
        EXPECT_EQ(word(0x04), c.hTotal);
        EXPECT_EQ(word(0x06), c.vTotal);
        // Data-enable generator: delay 140 (bit 0x40 set in the high byte), top 63.
        EXPECT_EQ(chip.reg(0, 0x62), 140);
        EXPECT_EQ(chip.reg(0, 0x63), 0x40);
        EXPECT_EQ(chip.reg(0, 0x64), 63);
        EXPECT_EQ(word(0x66), c.w);
        EXPECT_EQ(word(0x68), c.h);
        // InfoFrame: checksum closes the frame, aspect by the mode.
        uint8_t sum = 0x91;
        for (int i = 0; i < 14; ++i) sum = static_cast<uint8_t>(sum + chip.reg(0, 0x0C + i));
        EXPECT_EQ(sum, 0);
        EXPECT_EQ(chip.reg(0, 0x0D), 0x11);
        EXPECT_EQ(chip.reg(0, 0x0E), c.aspect);
        EXPECT_EQ(chip.reg(0, 0xC7), 0);
        EXPECT_EQ(chip.reg(0, 0x1A), 0);
    }
}

TEST(SiI9022, CheckReportsWhetherTheChipAnswered) {
    TestRoot root;
    ServiceArea::set(ServiceArea::kTransmitters, 0);
    SiI9022 tx(std::make_unique<Drv_I2C0>(hal::board().openI2c(0)));
    EXPECT_EQ(tx.check_9022(0), 1);
    EXPECT_EQ(tx.check_9022(1), 1);
    EXPECT_EQ(ServiceArea::get(ServiceArea::kTransmitters), 0x06);
    root.board().attachI2cModel(0, SiI9022::kAddress >> 1, nullptr);
    EXPECT_EQ(tx.check_9022(1), 0);
    EXPECT_EQ(ServiceArea::get(ServiceArea::kTransmitters), 0x02);
}

TEST(It66121, DisplayOptionTable) {
    struct Case {
        int n, option;
    } cases[] = {{1, 2}, {6, 7}, {7, 16}, {12, 21}, {13, 22}, {17, 26}, {18, 1}, {19, 2}, {25, 16}};
    for (const auto& c : cases) EXPECT_EQ(it66121_sys::displayOption(c.n), c.option) << c.n;
}

TEST(It66121, InitResetsTheSdiReceiverThroughTheFpga) {
    TestRoot root;
    Drv_I2C0 bus(hal::board().openI2c(0));
    it66121_sys tx;
    tx.attach(&bus);
    std::vector<std::pair<int, int>> lines;
    tx.setFpgaWrite([&](int line, uint8_t value) { lines.push_back({line, value}); });
    ASSERT_TRUE(tx.IT66121_Test());
    tx.IT66121_init();
    EXPECT_EQ(lines, (std::vector<std::pair<int, int>>{{it66121_sys::kGs2971Reset, 0},
                                                       {it66121_sys::kGs2971Reset, 1}}));
    tx.HDMITX_DevLoopProc();
    EXPECT_TRUE(tx.outputOn());
    EXPECT_EQ(root.board().video().it66121().reg(0, 0xC1), 0);  // not muted
}

}  // namespace
