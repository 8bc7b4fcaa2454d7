/*
 * Checks the video transmitters on the simulated board. Covered are the SiI9022 driver's mode
 * arithmetic and the registers it writes, its presence check with the ServiceArea bits it keeps,
 * and the it66121 display option table. Two full paths go through connectSdiPath and
 * connectMonitorOutput, so the sending card's FPGA model drives the SDI bring-up and the monitor
 * output and shows what each did.
 */
#include <gtest/gtest.h>

#include "app/video_outputs.h"
#include "hal/board.h"
#include "hal/chips/fpga_sdi_regs.h"
#include "hal/sim/video_chips.h"
#include "tests/ledout/led_fixture.h"
#include "tests/support/test_root.h"
#include "video/i2c_access.h"
#include "video/it66121_sys.h"
#include "video/service_area.h"
#include "video/sii9022.h"
#include "video/tarvosource.h"

namespace {

TEST(SiI9022, ModeFollowsFromTheFixedPixelClock) {
    // The pixel clock is held near 62.5 MHz, so the totals follow from size and rate. clock is the
    // register value in 10 kHz units, e.g. 1525 × 683 × 60 / 10000 = 6249 and 1468 × 851 × 50 /
    // 10000 = 6246.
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
        // Reads a 16-bit little-endian register pair at reg and reg + 1.
        auto word = [&](int reg) { return chip.reg(0, reg) | chip.reg(0, reg + 1) << 8; };
        EXPECT_EQ(word(0x00), c.clock) << c.w;
        // The frame rate register holds hundredths of a hertz, 6000 for 60 Hz.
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
    // Checks of transmitters 0 and 1 together leave 0x06 in kTransmitters.
    EXPECT_EQ(ServiceArea::get(ServiceArea::kTransmitters), 0x06);
    root.board().attachI2cModel(0, SiI9022::kAddress >> 1, nullptr);
    // With no chip at kAddress the check returns 0 and clears bit 0x04, leaving the 0x02 from the
    // earlier check.
    EXPECT_EQ(tx.check_9022(1), 0);
    EXPECT_EQ(ServiceArea::get(ServiceArea::kTransmitters), 0x02);
}

TEST(It66121, DisplayOptionTable) {
    struct Case {
        int n, option;
    } cases[] = {{1, 2}, {6, 7}, {7, 16}, {12, 21}, {13, 22}, {17, 26}, {18, 1}, {19, 2}, {25, 16}};
    // In these cases, n from 1 to 6 gives n + 1 and n from 7 to 17 gives n + 9. From 18 the table
    // starts over: 18 gives 1, 19 gives 2 and 25 gives 16 like 7.
    for (const auto& c : cases) EXPECT_EQ(it66121_sys::displayOption(c.n), c.option) << c.n;
}

// The SDI path through the product's wiring: its FPGA-side registers are
// the sending card's, so the simulated FPGA shows what the bring-up did.
TEST(SdiPath, ComesUpAndResetsItsSerialiserThroughTheSendingCard) {
    TestRoot root;
    tarvosource source;
    Drv_I2C0 bus(hal::board().openI2c(0));
    source.it66121.attach(&bus);
    connectSdiPath(source.it66121, *fpga_manage::pInstance());
    // Four calls are enough to bring the SDI state to 3.
    for (int step = 0; step < 4; ++step) source.it66121_sdi_enable();
    ASSERT_EQ(source.sdi_state(), 3);
    hal::sim::FpgaModel& card = root.board().fpga();
    EXPECT_EQ(card.reg(fpga_sdi::kControl0), 0x10);
    EXPECT_EQ(card.reg(fpga_sdi::kControl1), 1);
    // Exactly one reset pulse reaches the serialiser during bring-up.
    EXPECT_EQ(card.sdiResetPulses(), 1);
    EXPECT_EQ(card.reg(fpga_sdi::kSerialiserReset), 1);  // and left running
    EXPECT_TRUE(root.board().video().it66121().outputOn());
}

// The monitor output through the product's wiring: the sending card's
// manager programs it once its link check measured the picture.
class MonitorOutputTest : public LedTest {
protected:
    void TearDown() override {
        // The hook set by connectMonitorOutput is cleared before LedTest tears down the rest, so
        // no later test starts with it set.
        fpga.monitorOutput = nullptr;
        LedTest::TearDown();
    }
};

TEST_F(MonitorOutputTest, TakesThePictureTheSendingCardMeasured) {
    struct Case {
        uint16_t width, height;
        // 50 MHz divided by this count gives the refresh: 50,000,000 / 833,333 ≈ 60 Hz and
        // 50,000,000 / 714,286 ≈ 70 Hz.
        uint32_t measure;  // 50 MHz clocks per frame
        int refresh;
        bool video;
    } cases[] = {
        {1920, 1080, 833333, 60, true},
        {1024, 768, 714286, 70, true},
        {1920, 1080, 833333, 0, false},  // no picture: nothing to show
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        auto config = cards({4});
        config.fpga.videoWidth = c.width;
        config.fpga.videoHeight = c.height;
        config.fpga.videoMeasure = c.measure;
        config.fpga.videoPresent = c.video;
        install(config);
        // Zeroed for each case, so the final check sees only the bits set by this bring-up.
        ServiceArea::set(ServiceArea::kTransmitters, 0);
        connectMonitorOutput(fpga, *SiI9022::pInstance());
        if (c.video) {
            ASSERT_TRUE(bringUp());
        } else {
            // With no picture there is nothing to wait for, so the simulation runs for a fixed
            // 2000 and the output must stay off.
            run(2000);
        }
        hal::sim::Sii9022Model::Output out = board->video().sii9022().output();
        EXPECT_EQ(out.on, c.video);
        if (!c.video) continue;
        EXPECT_EQ(out.width, c.width);
        EXPECT_EQ(out.height, c.height);
        EXPECT_EQ(out.refresh, c.refresh);
        EXPECT_EQ(ServiceArea::get(ServiceArea::kTransmitters) & 0x06, 0x06);  // both checks
    }
}

}  // namespace
