#include <gtest/gtest.h>

#include <cstring>

#include "core/config_engine.h"
#include "core/syncupdate.h"
#include "tests/protocol/protocol_fixture.h"

namespace {

namespace M = ImageMap;

// Register 11 (apply parameters) and register 16 (factory restore).
class ApplyTest : public ProtocolTest {
protected:
    void SetUp() override {
        ProtocolTest::SetUp();
        // A plain layout: canvas 1920 x 1080, windows 0 and 1 shown, as applied.
        set(M::kLedWidth, 1920);
        set(M::kLedHeight, 1080);
        set(M::window(0).enable, 1);
        set(M::window(1).enable, 1);
        acceptAsApplied();
    }
    // As after the scaler's pass: the image is what the chips show.
    void acceptAsApplied() { ram.markApplied(ram.snapshot()); }
    void writeLocal(uint8_t reg, uint8_t mask) {
        Request r = Request::local(0xA0);
        r.u8(reg).u8(mask).u8(0).u8(0xFF);
        r.send();
        EXPECT_EQ(r.status(), 0);
    }
    uint8_t byteAt(int address) const {
        uint8_t b = 0;
        ram.readBytes(static_cast<uint32_t>(address), 1, &b);
        return b;
    }
};

TEST_F(ApplyTest, NewlyChosenStoredModeIsLoaded) {
    // Mode 3 shows window 0 at x = 77 over the same canvas.
    ParamImage mode = ram.snapshot();
    mode.set(M::window(0).x, 77);
    std::vector<uint8_t> record(2 + M::kModePartLength);
    record[0] = record[1] = 0xAA;
    std::memcpy(record.data() + 2, mode.data() + M::kModePartStart, M::kModePartLength);
    ram.KelModeUserRamParaDeal(record.data(), static_cast<uint32_t>(record.size()), 3 << 12);
    set(M::kCurrentMode, 3);
    set(M::kModeSaveRequest, 5);
    writeLocal(11, 0x02);
    EXPECT_EQ(get(M::window(0).x), 77u);
    EXPECT_EQ(get(M::kModeSaveRequest), 0u);
    EXPECT_EQ(get(M::kCurrentMode), 3u);
    EXPECT_EQ(ScalerRequest::peek(), 1);
    EXPECT_EQ(g_set_led_para, 0);  // same canvas: no LED set-up
}

TEST_F(ApplyTest, ModeNotStoredLeavesImageAndUnchangedModeIsCleared) {
    set(M::kCurrentMode, 4);
    writeLocal(11, 0x02);
    EXPECT_EQ(get(M::window(0).enable), 1u);
    EXPECT_EQ(get(M::kCurrentMode), 4u);

    writeLocal(11, 0x02);  // the number stands since the last apply: an edit
    EXPECT_EQ(get(M::kCurrentMode), 0u);
}

// Saving a mode leaves its number in the image; the next apply is an edit of
// that layout, not a choice of the mode: what the tool changed stays.
TEST_F(ApplyTest, SavedModeIsNotReloadedByTheNextApply) {
    set(M::kBrightness, 80);
    set(M::kModeSaveRequest, 3);
    SyncUpdate::pInstance()->para_sync(1);
    ASSERT_TRUE(ram.KelUserModeSaved(2));
    ASSERT_EQ(get(M::kCurrentMode), 3u);
    set(M::kBrightness, 40);
    writeLocal(11, 0x02);
    EXPECT_EQ(get(M::kBrightness), 40u);
    EXPECT_EQ(get(M::kCurrentMode), 0u);
    // Chosen again by the tool, the stored mode does come back.
    set(M::kCurrentMode, 3);
    writeLocal(11, 0x02);
    EXPECT_EQ(get(M::kBrightness), 80u);
    EXPECT_EQ(get(M::kCurrentMode), 3u);
}

TEST_F(ApplyTest, SelectedWindowMustExistAndBeShown) {
    struct Case {
        uint16_t selected, expected;
    } cases[] = {{1, 1}, {7, 0}, {3, 0}};
    for (const Case& c : cases) {
        set(M::kSelectedWindow, c.selected);
        writeLocal(11, 0x02);
        EXPECT_EQ(get(M::kSelectedWindow), c.expected) << c.selected;
    }
}

TEST_F(ApplyTest, NewCanvasResolvesCropsAndAsksForLedSetup) {
    set(M::window(1).source, 0x8000 | 3);  // crop entry 3
    set(M::crop(3).word0, 0x8000 | 0x0100 | 0x34);
    set(M::window(2).source, 0x8000 | 200);  // no such entry
    set(M::kSelectedWindow, 1);
    set(M::kLedWidth, 2560);
    writeLocal(11, 0x02);
    EXPECT_EQ(get(M::window(1).source), 4u);  // low 4 bits of the entry's source
    EXPECT_EQ(get(M::window(2).source), 0u);
    EXPECT_EQ(get(M::window(1).enable), 1u);  // no stored mode in use: layout kept
    EXPECT_EQ(get(M::kSelectedWindow), 0u);
    EXPECT_EQ(g_set_led_para, 1);
    EXPECT_EQ(g_set_led_setup, 0);
}

TEST_F(ApplyTest, NewCanvasOfStoredModeShowsWindow0Alone) {
    ram.setCurrentMode(2);  // mode 2 in effect
    set(M::kLedHeight, 600);
    fpga.MCU_REG_func[0][fpga_manage::kRegState] = 0;  // sending card not running
    writeLocal(11, 0x02);
    EXPECT_EQ(get(M::window(0).width), 1920u);
    EXPECT_EQ(get(M::window(0).height), 600u);
    EXPECT_EQ(get(M::window(1).enable), 0u);
    EXPECT_EQ(g_set_led_para, 0);
}

// A card still bringing its link up cannot blank the screen: asking it would
// only hold the scaler back until its link runs.
TEST_F(ApplyTest, NewCanvasAsksOnlyACardWhoseOutputRuns) {
    fpga.link_check_step[0] = 7;
    set(M::kLedWidth, 2560);
    writeLocal(11, 0x02);
    EXPECT_EQ(g_set_led_para, 0);
}

// A canvas a tool wrote and that was persisted before its apply arrived is
// still new to the chips: the LED set-up is asked for all the same.
TEST_F(ApplyTest, CanvasPersistedBeforeTheApplyIsStillNew) {
    set(M::kLedWidth, 3840);
    ram.persistIfChanged();
    writeLocal(11, 0x02);
    EXPECT_EQ(g_set_led_para, 1);
}

TEST_F(ApplyTest, WindowFlagBitsFollowTheSwitchEffect) {
    set(M::kSwitchEffect, 2);
    for (int w = 0; w < 6; ++w) set(M::window(w).flags, 0x01FF);
    writeLocal(11, 0x02);
    for (int w = 0; w < 6; ++w) EXPECT_EQ(get(M::window(w).flags), 0x01FBu) << w;
}

TEST_F(ApplyTest, FullReinitialisationIsNotLoweredByMenuBit) {
    set(M::kOsdEnable, 1);
    g_osd_update = 0;
    writeLocal(11, 0x0C);
    EXPECT_EQ(ScalerRequest::peek(), 2);
    EXPECT_EQ(g_osd_update, 1);

    ScalerRequest::take();
    set(M::kOsdEnable, 0);
    writeLocal(11, 0x08);
    EXPECT_EQ(ScalerRequest::peek(), 0);
}

// By protocol address: the regions a factory restore covers are fixed.
TEST_F(ApplyTest, FactoryRestoreByRegion) {
    const auto& factory = ConfigEngine::default_para_ramlist;
    auto restored = [&](int o) { return byteAt(o) == factory[o - 766]; };
    struct Case {
        uint8_t mask;
        int from, to;  // restored range; the rest of 768..4095 keeps 0x5A
        int hole_from, hole_to;
    } cases[] = {
        {0x01, 768, 4095, 896, 1375},
        {0x02, 896, 1375, 0, -1},
        {0x10, 2176, 2191, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mask));
        const std::vector<uint8_t> fill(KelRamPara::kImageSize, 0x5A);
        ram.KelRamParaDeal(fill.data(), KelRamPara::kImageSize, 0);
        writeLocal(16, c.mask);
        for (int o = 0; o < KelRamPara::kImageSize; ++o) {
            bool inside = o >= c.from && o <= c.to && !(o >= c.hole_from && o <= c.hole_to);
            if (inside)
                ASSERT_TRUE(restored(o)) << o;
            else
                ASSERT_EQ(byteAt(o), 0x5A) << o;
        }
        EXPECT_EQ(ScalerRequest::take(), 1);
    }
}

TEST_F(ApplyTest, FactoryRestoreOfNewCanvasAsksForLedSetup) {
    set(M::kLedWidth, 640);
    acceptAsApplied();
    set(M::kSelectedWindow, 3);
    writeLocal(16, 0x01);
    EXPECT_EQ(get(M::kLedWidth), 1920u);
    EXPECT_EQ(get(M::kSelectedWindow), 0u);
    EXPECT_EQ(g_set_led_para, 1);
}

}  // namespace
