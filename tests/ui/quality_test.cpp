// The picture quality page: values stepped and written at once, kept with
// OK and put back with Back, steps waiting for the scaler, and the reset.
#include "ui/quality.h"

#include "core/factory_table.h"
#include "tests/ui/settings_page_fixture.h"

namespace {

namespace M = ImageMap;

// The starting values sit at the edges of the steps tried: brightness at its top of 100 and
// sharpness at its bottom of 0.
class QualityTest : public SettingsPageTest {
protected:
    void SetUp() override {
        SettingsPageTest::SetUp();
        set(M::kBrightness, 100);
        set(M::kSharpness, 0);
        set(M::kContrast, 50);
        set(M::kSaturation, 20);
        set(M::kColourTempRed, 9);
    }
    quality* open() { return openFrom<quality>(PageId::ImageQuality, PageId::Quality); }
};

TEST_F(QualityTest, KeysStepKeepAndPutBackValues) {
    quality* page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->shownValue(0), 100);
    // Each step gives the keys, then the expected focus, page and image values. For example,
    // contrast 50 goes to 53 with ORRR and back to 50 with Back, while brightness keeps the 98 set
    // by OK until the page is left.
    runSteps(
        PageId::Quality,
        {
            {"O", "", quality::Brightness, PageId::Quality, {}},
            {"R", "", quality::Brightness, PageId::Quality, {{M::kBrightness, 100}}},  // at the top
            {"LL", "", quality::Brightness, PageId::Quality, {{M::kBrightness, 98}}},
            {"O", "", quality::Brightness, PageId::Quality, {{M::kBrightness, 98}}},  // kept
            {"R", "", quality::Sharpness, PageId::Quality, {}},
            {"OL", "", quality::Sharpness, PageId::Quality, {{M::kSharpness, 0}}},  // at the bottom
            {"B", "", quality::Sharpness, PageId::Quality, {{M::kSharpness, 0}}},
            {"R", "", quality::Contrast, PageId::Quality, {}},
            {"ORRR", "", quality::Contrast, PageId::Quality, {{M::kContrast, 53}}},
            {"B", "", quality::Contrast, PageId::Quality, {{M::kContrast, 50}}},  // put back
            {"RR", "", quality::ResetButton, PageId::Quality, {}},
            {"R", "", quality::Brightness, PageId::Quality, {}},
            {"B", "", -1, PageId::ImageQuality, {{M::kBrightness, 98}}},
        });
}

// With holdScaler the scaler takes no request. The first step writes 21, and the next is refused
// while 21 is still pending, so both the image and the shown value stay 21 until take() frees it,
// and then the step writes 22.
TEST_F(QualityTest, AStepWaitsWhileTheScalerHasNotTakenTheLastOne) {
    quality* page = open();
    holdScaler = true;
    keys("RRRO");  // saturation
    keys("R");
    EXPECT_EQ(get(M::kSaturation), 21u);
    keys("R");  // the scaler still has the last step
    EXPECT_EQ(get(M::kSaturation), 21u);
    EXPECT_EQ(page->shownValue(3), 21);
    ScalerRequest::take();
    keys("R");
    EXPECT_EQ(get(M::kSaturation), 22u);
}

TEST_F(QualityTest, ResetTakesTheFactoryPictureValues) {
    quality* page = open();
    while (page->focusIndex() != quality::ResetButton) keys("R");
    keys("O");
    const auto& table = ConfigEngine::default_para_ramlist;
    for (M::Field f :
         {M::kBrightness, M::kContrast, M::kSharpness, M::kSaturation, M::kColourTempType,
          M::kColourTempRed, M::kColourTempGreen, M::kColourTempBlue}) {
        // The factory table holds the image area from kImageOffset onward, with each value stored
        // low byte first. The expected value is table[at] plus table[at + 1] shifted left by 8.
        const int at = f.offset - ParamFile::kImageOffset;
        EXPECT_EQ(get(f), uint32_t(table[at] | table[at + 1] << 8)) << f.offset;
    }
    EXPECT_EQ(page->shownValue(0), int(get(M::kBrightness)));
    // The whole reset goes to the scaler as a single request.
    EXPECT_EQ(scalerTook, 1);
}

}  // namespace
