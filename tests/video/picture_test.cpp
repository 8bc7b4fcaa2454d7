/*
 * Checks the picture controls of c331_manage against the per-channel registers of the simulated
 * chip. Each test brings up a signal and a layout through the ScalerTest fixture, programs the
 * output with set_output, then calls one setter and reads the result back through och(). The
 * setters cover colour, colour temperature, freeze, background, pattern and crop. The cases within
 * a test run in order on one manager, so each starts from the state the one before it left.
 */
#include "tests/video/scaler_fixture.h"

namespace {

namespace r = c331reg;
using PictureTest = ScalerTest;

// The expected brightness words fit (value − 50) × 1024 / 50 in 12-bit two's complement. So 50
// gives 0, 100 gives 0x400, 0 gives −1024 (0xC00) and 49 gives −20 (0xFEC). Input 150 expects the
// same word as 49. Contrast and saturation scale 0..100 onto 0..1023 and truncate: 37 × 1023 / 100
// = 378.51 gives 378, and contrast 101 expects 0.
TEST_F(PictureTest, ColourControlsReachEveryOutputChannel) {
    struct Case {
        const char* name;
        int control;  // 0 brightness, 1 contrast, 2 saturation
        int value;
        uint32_t reg[3];
        uint32_t data;
    } cases[] = {
        {"brightness 0", 0, 0, {r::kBrightnessR, r::kBrightnessG, r::kBrightnessB}, 0xC00},
        {"brightness 100", 0, 100, {r::kBrightnessR, r::kBrightnessG, r::kBrightnessB}, 0x400},
        {"brightness 50", 0, 50, {r::kBrightnessR, r::kBrightnessG, r::kBrightnessB}, 0},
        {"brightness 150 is 49",
         0,
         150,
         {r::kBrightnessR, r::kBrightnessG, r::kBrightnessB},
         0xFEC},
        {"brightness 49", 0, 49, {r::kBrightnessR, r::kBrightnessG, r::kBrightnessB}, 0xFEC},
        {"contrast 100", 1, 100, {r::kContrastR, r::kContrastG, r::kContrastB}, 1023},
        {"contrast 50", 1, 50, {r::kContrastR, r::kContrastG, r::kContrastB}, 511},
        {"contrast 101 is 0", 1, 101, {r::kContrastR, r::kContrastG, r::kContrastB}, 0},
        {"saturation 100", 2, 100, {r::kSaturationR, r::kSaturationG, r::kSaturationB}, 1023},
        {"saturation 37", 2, 37, {r::kSaturationR, r::kSaturationG, r::kSaturationB}, 378},
    };
    // The three R, G, B registers of the control are checked on all eight channels after each
    // call.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.control == 0) m->c331_SetBrightness(c.value);
        if (c.control == 1) m->c331_SetContrast(c.value);
        if (c.control == 2) m->c331_SetSaturation(c.value);
        for (int ch = 0; ch < 8; ++ch)
            for (uint32_t reg : c.reg) EXPECT_EQ(och(reg, ch), c.data) << ch;
        // All channels change together: the writes sit inside a hold.
        EXPECT_EQ(chip().value(r::kRtct), 1u);
    }
    // The enable bits are read once after all cases, on the last channel and the first.
    EXPECT_EQ(och(r::kContrastEnable, 7) & 1, 1u);
    EXPECT_EQ(och(r::kSaturationEnable, 0) & 1, 1u);
}

// In mode 0 each of the top three bytes is a gain times 64: 0x80 gives 8192, 0x40 gives 4096 and
// 0xC0 gives 12288. Mode 2 gives 8192 on the whole diagonal whatever the bytes hold. Modes 1 and 3
// expect fixed gains.
TEST_F(PictureTest, ColourTemperatureSetsTheMatrixDiagonal) {
    struct Case {
        uint32_t packed;
        uint32_t gains[3];
    } cases[] = {
        {0x80808000, {8192, 8192, 8192}},
        {0x40C08000, {4096, 12288, 8192}},  // bytes of gains 1, 2, 3 from the top
        {0x00000001, {8845, 8113, 7056}},
        {0x12345602, {8192, 8192, 8192}},
        {0x00000003, {6944, 8282, 10978}},
        {0x00000007, {6944, 8282, 10978}},  // only bits 0..1 pick the mode
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packed);
        m->c331_SetColorTemp(c.packed);
        // The nine coefficients form a 3 × 3 matrix in row order. Indices 0, 4 and 8 are the
        // diagonal and take gains[k / 4], and all other coefficients must be zero.
        for (int ch = 0; ch < 8; ++ch)
            for (int k = 0; k < 9; ++k)
                EXPECT_EQ(och(r::matrixCoef(k), ch), k % 4 == 0 ? c.gains[k / 4] : 0u)
                    << ch << "," << k;
    }
    // After the cases, every address in the matrix enable range must have the enable bit set.
    for (uint32_t a = r::kMatrixEnableFirst; a <= r::kMatrixEnableLast; ++a)
        EXPECT_TRUE(chip().reg(0, static_cast<int>(a)) & r::kMatrixEnableBit) << a;
}

// PM_MAIN_ICH[0] gives the input channel feeding window 0, whose freeze register is checked. The
// steps run in sequence, so each sees the window state the step before left.
TEST_F(PictureTest, FreezeNeedsASignal) {
    layout(1920, 1080, {{0, 0, 1920, 1080}}, {0});
    m->set_output(m->c331_fd);
    int ich = m->P.PM_MAIN_ICH[0];
    ASSERT_GE(ich, 0);
    struct Step {
        bool signal;
        int value;
        uint32_t freezeReg;
        int outputBit;
    } steps[] = {
        {false, 2, 1, 0},  // no signal: freeze stays off
        {true, 2, 2, 2},
        {true, 0, 1, 0},
    };
    // signal(2, 0, 0) zeroes the measured size. Requesting freeze (2) then leaves the register at
    // 1 and bit 2 of the window output clear. With a signal present the same request gives 2 and
    // sets the bit, and value 0 clears both again.
    for (const Step& s : steps) {
        if (s.signal)
            signal(2, 1920, 1080);
        else
            signal(2, 0, 0);
        m->c331_SetWinOutput(m->c331_fd, 0, s.value);
        EXPECT_EQ(och(r::kIchFreeze, ich), s.freezeReg);
        EXPECT_EQ(m->L.win[0].output & 2, s.outputBit);
    }
    // Black: the window's channels show their background.
    m->c331_SetWinOutput(m->c331_fd, 0, 1);
    EXPECT_EQ(och(r::kOchBkgEnable, 0), 1u);
    m->c331_SetWinOutput(m->c331_fd, 0, 0);
    EXPECT_EQ(och(r::kOchBkgEnable, 0), 0u);
}

// Pattern numbers wrap onto 20 indices. The expected index fits (pattern − 1) % 20: 20 gives 19,
// 21 gives 0 and 42 gives 1. Pattern 0 turns the pattern off, and pattern_active follows the
// enable register.
TEST_F(PictureTest, PatternsOnlyWithOneWindow) {
    signal(2, 1920, 1080);
    layout(3840, 2160, {{0, 0, 3840, 2160}}, {0});
    m->set_output(m->c331_fd);
    struct Case {
        int pattern;
        uint32_t enable, index;
    } cases[] = {{1, 1, 0}, {20, 1, 19}, {21, 1, 0}, {42, 1, 1}, {0, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(m->c331_SetPattern(c.pattern), 0);
        EXPECT_EQ(och(r::kPatternEnable, 0), c.enable) << c.pattern;
        EXPECT_EQ(och(r::kPatternIndex, 0), c.index) << c.pattern;
        EXPECT_EQ(m->pattern_active, c.enable ? 1 : 0);
    }
    // With two windows c331_SetPattern returns −1 before writing anything, which the empty write
    // log shows.
    layout(3840, 2160, {{0, 0, 1920, 2160}, {1920, 0, 1920, 2160}}, {0, 0});
    m->set_output(m->c331_fd);
    chip().clearLog();
    EXPECT_EQ(m->c331_SetPattern(3), -1);
    EXPECT_TRUE(chip().log().empty());
}

// The offsets are the left, right, top and bottom margins of the crop inside the 1920 × 1080
// source. For a crop at (100, 50) sized 800 × 600 the right margin is 1920 − 100 − 800 = 1020 and
// the bottom margin is 1080 − 50 − 600 = 430.
TEST_F(PictureTest, CropWiderThanTheSourceTakesTheWholeWidth) {
    signal(2, 1920, 1080);
    layout(1920, 1080, {{0, 0, 1920, 1080}}, {0});
    m->set_output(m->c331_fd);
    struct Case {
        ST_RECT rect;
        int32_t offsets[4];
        uint32_t iwin[4];
    } cases[] = {
        {{100, 50, 800, 600}, {100, 1020, 50, 430}, {100, 800, 50, 600}},
        {{100, 50, 2000, 600}, {0, 0, 50, 430}, {0, 1920, 50, 600}},
        {{0, 500, 1920, 600}, {0, 0, 0, 0}, {0, 1920, 0, 1080}},
    };
    // A crop running past the source on one axis takes the whole source on that axis and keeps the
    // other axis. A width of 2000 keeps the vertical crop, while 500 + 600 = 1100 > 1080 makes the
    // vertical crop full as well.
    for (const Case& c : cases) {
        m->c331_SetCrop(0, 1, &c.rect);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(m->P.PM_INPUT_OFFSET[0][k], c.offsets[k]) << k;
        EXPECT_EQ(och(r::kOchIwinHst, 0), c.iwin[0]);
        EXPECT_EQ(och(r::kOchIwinHw, 0), c.iwin[1]);
        EXPECT_EQ(och(r::kOchIwinVst, 0), c.iwin[2]);
        EXPECT_EQ(och(r::kOchIwinVw, 0), c.iwin[3]);
    }
    // Turning the crop off clears the enable flag and returns the input window to the full source
    // width.
    m->c331_SetCrop(0, 0, nullptr);
    EXPECT_EQ(m->P.PM_INPUT_OFFSET_EN[0], 0);
    EXPECT_EQ(och(r::kOchIwinHw, 0), 1920u);
}

}  // namespace
