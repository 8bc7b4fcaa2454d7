#include <gtest/gtest.h>

#include <cstring>

#include "core/config_engine.h"
#include "tests/protocol/protocol_fixture.h"

namespace {

// Register 11 (apply parameters) and register 16 (factory restore).
class ApplyTest : public ProtocolTest {
protected:
    void SetUp() override {
        ProtocolTest::SetUp();
        // A plain layout: canvas 1920 x 1080, windows 0 and 1 shown.
        ram.setWord(1378, 1920);
        ram.setWord(1380, 1080);
        ram.setWord(KelRamPara::windowOffset(0), 1);
        ram.setWord(KelRamPara::windowOffset(1), 1);
        std::memcpy(ram.ram_para_shadow, ram.ram_para, KelRamPara::kImageSize);
    }
    void writeLocal(uint8_t reg, uint8_t mask) {
        Request r = Request::local(0xA0);
        r.u8(reg).u8(mask).u8(0).u8(0xFF);
        r.send();
        EXPECT_EQ(r.status(), 0);
    }
    int winWord(int w, int byte) { return ram.word(KelRamPara::windowOffset(w) + byte); }
};

TEST_F(ApplyTest, NewlyChosenStoredModeIsLoaded) {
    storeMode(2, 0);
    // Mode 3 shows window 0 at x = 77 over the same canvas.
    std::memcpy(ram.ram_user_mode[2] + 2, ram.ram_para + 896, KelRamPara::kModePartLength);
    ram.ram_user_mode[2][2 + KelRamPara::windowOffset(0) + 10 - 896] = 77;
    ram.setWord(866, 3);
    ram.setWord(868, 5);
    writeLocal(11, 0x02);
    EXPECT_EQ(winWord(0, 10), 77);
    EXPECT_EQ(ram.word(868), 0);
    EXPECT_EQ(ram.word(866), 3);
    EXPECT_EQ(ScalerRequest::peek(), 1);
    EXPECT_EQ(g_set_led_para, 0);  // same canvas: no LED set-up
}

TEST_F(ApplyTest, ModeNotStoredLeavesImageAndUnchangedModeIsCleared) {
    ram.setWord(866, 4);
    writeLocal(11, 0x02);
    EXPECT_EQ(winWord(0, 0), 1);
    EXPECT_EQ(ram.word(866), 4);

    ram.ram_para_shadow[866] = 4;
    writeLocal(11, 0x02);
    EXPECT_EQ(ram.word(866), 0);
}

TEST_F(ApplyTest, SelectedWindowMustExistAndBeShown) {
    struct Case {
        uint16_t selected, expected;
    } cases[] = {{1, 1}, {7, 0}, {3, 0}};
    for (const Case& c : cases) {
        ram.setWord(2112, c.selected);
        writeLocal(11, 0x02);
        EXPECT_EQ(ram.word(2112), c.expected) << c.selected;
    }
}

TEST_F(ApplyTest, NewCanvasResolvesCropsAndAsksForLedSetup) {
    ram.setWord(KelRamPara::windowOffset(1) + 8, 0x8000 | 3);  // crop entry 3
    ram.setWord(KelRamPara::kCropTable + 30, 0x8000 | 0x0100 | 0x34);
    ram.setWord(KelRamPara::windowOffset(2) + 8, 0x8000 | 200);  // no such entry
    ram.setWord(2112, 1);
    ram.setWord(1378, 2560);
    writeLocal(11, 0x02);
    EXPECT_EQ(winWord(1, 8), 4);  // low 4 bits of the entry's source
    EXPECT_EQ(winWord(2, 8), 0);
    EXPECT_EQ(winWord(1, 0), 1);  // no stored mode in use: layout kept
    EXPECT_EQ(ram.word(2112), 0);
    EXPECT_EQ(g_set_led_para, 1);
    EXPECT_EQ(g_set_led_setup, 0);
}

TEST_F(ApplyTest, NewCanvasOfStoredModeShowsWindow0Alone) {
    ram.setWord(866, 2);
    ram.ram_para_shadow[866] = 2;
    ram.setWord(1380, 600);
    fpga.MCU_REG_func[0][fpga_manage::kRegState] = 0;  // sending card not running
    writeLocal(11, 0x02);
    EXPECT_EQ(winWord(0, 14), 1920);
    EXPECT_EQ(winWord(0, 16), 600);
    EXPECT_EQ(winWord(1, 0), 0);
    EXPECT_EQ(g_set_led_para, 0);
}

TEST_F(ApplyTest, WindowFlagBitsFollowWord2118) {
    ram.setWord(2118, 2);
    for (int w = 0; w < 6; ++w) ram.setWord(KelRamPara::windowOffset(w) + 18, 0x01FF);
    writeLocal(11, 0x02);
    for (int w = 0; w < 6; ++w) EXPECT_EQ(winWord(w, 18), 0x01FB) << w;
}

TEST_F(ApplyTest, FullReinitialisationIsNotLoweredByMenuBit) {
    ram.setWord(2124, 1);
    g_osd_update = 0;
    writeLocal(11, 0x0C);
    EXPECT_EQ(ScalerRequest::peek(), 2);
    EXPECT_EQ(g_osd_update, 1);

    ScalerRequest::take();
    ram.setWord(2124, 0);
    writeLocal(11, 0x08);
    EXPECT_EQ(ScalerRequest::peek(), 0);
}

TEST_F(ApplyTest, FactoryRestoreByRegion) {
    const auto& factory = ConfigEngine::default_para_ramlist;
    auto restored = [&](int o) { return ram.ram_para[o] == factory[o - 766]; };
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
        std::memset(ram.ram_para, 0x5A, KelRamPara::kImageSize);
        writeLocal(16, c.mask);
        for (int o = 0; o < KelRamPara::kImageSize; ++o) {
            bool inside = o >= c.from && o <= c.to && !(o >= c.hole_from && o <= c.hole_to);
            if (inside)
                ASSERT_TRUE(restored(o)) << o;
            else
                ASSERT_EQ(ram.ram_para[o], 0x5A) << o;
        }
        EXPECT_EQ(ScalerRequest::take(), 1);
    }
}

TEST_F(ApplyTest, FactoryRestoreOfNewCanvasAsksForLedSetup) {
    ram.setWord(1378, 640);
    std::memcpy(ram.ram_para_shadow, ram.ram_para, KelRamPara::kImageSize);
    ram.setWord(2112, 3);
    writeLocal(16, 0x01);
    EXPECT_EQ(ram.word(1378), 1920);
    EXPECT_EQ(ram.word(2112), 0);
    EXPECT_EQ(g_set_led_para, 1);
}

}  // namespace
