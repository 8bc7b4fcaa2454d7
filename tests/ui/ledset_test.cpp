// The LED screen size page: the limits a typed side is held to, what Apply
// writes (and leaves alone when the size did not change), and its keys.
#include "ui/ledset.h"

#include "tests/ui/settings_page_fixture.h"
#include "ui/led_size.h"

namespace {

namespace M = ImageMap;

TEST(LedSizeLimits, TypedSideIsHeldAndTheOtherReduced) {
    struct Case {
        bool width;  // the width was typed (else the height)
        long typed;
        int other;
        LedSize::Size expected;
    };
    const Case cases[] = {
        {true, 10000, 1080, {8188, 480}},  // too wide: the screen falls back to 480 high
        {true, 10000, 400, {8188, 400}},   // too wide, but the pair fits
        {true, 4096, 1080, {4096, 960}},   // 3932160 / 4096
        {true, 1920, 2048, {1920, 2048}},  // exactly the pixel limit
        {true, 1920, 2049, {1920, 2048}},  // one row over it
        {true, 32, 1080, {64, 1080}},      // too narrow; height untouched
        {true, 64, 1080, {64, 1080}},      {true, 8188, 480, {8188, 480}},
        {false, 4000, 4000, {3250, 4000}},  // 13000000 / 4000
        {false, 9000, 1920, {480, 8188}},  {false, 9000, 400, {400, 8188}},
        {false, 10, 1920, {1920, 64}},     {false, 2160, 3840, {3840, 2160}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.width ? "width " : "height ") << c.typed << " other " << c.other);
        const LedSize::Size got = c.width ? LedSize::typedWidth(c.typed, c.other)
                                          : LedSize::typedHeight(c.typed, c.other);
        EXPECT_EQ(got.width, c.expected.width);
        EXPECT_EQ(got.height, c.expected.height);
    }
}

class LedSetTest : public SettingsPageTest {
protected:
    void SetUp() override {
        SettingsPageTest::SetUp();
        set(M::kLedWidth, 1920);
        set(M::kLedHeight, 1080);
        for (int w = 0; w < 3; ++w) set(M::window(w).enable, 1);
        set(M::window(0).x, 100);
        set(M::window(0).width, 640);
        persist();
    }
    ledset* open() { return openFrom<ledset>(PageId::OutputSet, PageId::LedSet); }
};

TEST_F(LedSetTest, KeysTypeAndApplyANewSize) {
    ledset* page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->fieldText(ledset::WidthField), "1920");
    runSteps(PageId::LedSet,
             {
                 {"", "", ledset::WidthField, PageId::LedSet, {}},
                 {"O#", "3840", ledset::WidthField, PageId::LedSet, {{M::kLedWidth, 1920}}},
                 {"R", "", ledset::HeightField, PageId::LedSet, {}},
                 {"L", "", ledset::WidthField, PageId::LedSet, {}},
                 {"RR", "", ledset::ApplyButton, PageId::LedSet, {}},
                 {"O",
                  "",
                  ledset::ApplyButton,
                  PageId::LedSet,
                  {{M::kSpliceMode, 0},
                   {M::kLedWidth, 3840},
                   {M::kLedHeight, 1024},  // 3840 x 1080 is over the pixel limit
                   {M::screenRect(0).width, 3840},
                   {M::screenRect(0).height, 1024},
                   {M::screenRect(1).width, 3840},
                   {M::screenRect(1).height, 1024},
                   {M::window(0).x, 0},
                   {M::window(0).width, 3840},
                   {M::window(0).height, 1024},
                   {M::window(0).enable, 1},
                   {M::window(1).enable, 0},
                   {M::window(2).enable, 0}}},
             });
    EXPECT_EQ(noticeShown(), 1);
    EXPECT_EQ(scalerTook, 1);
    // The sending card, running, is told to take the new size.
    EXPECT_EQ(g_set_led_para.load(), 1);
    EXPECT_EQ(g_set_led_setup.load(), 0);
    noticeTimesOut();

    // Cancel leaves like Back: the output menu is redrawn and on screen.
    const int redrawn = parent->redraws;
    runSteps(PageId::LedSet, {{"RO", "", -1, PageId::OutputSet, {{M::kLedWidth, 3840}}}});
    EXPECT_EQ(parent->redraws, redrawn + 1);
}

TEST_F(LedSetTest, TypedValuesOutsideTheLimitsAreHeldWithANotice) {
    ledset* page = open();
    keys("O#", "10000");
    EXPECT_EQ(page->fieldText(ledset::WidthField), "8188");
    EXPECT_EQ(page->fieldText(ledset::HeightField), "480");
    EXPECT_FALSE(noticeOf(page).isEmpty());

    // Nothing typed (the pad's display emptied): nothing changes.
    keys("O#", "");
    EXPECT_EQ(page->fieldText(ledset::WidthField), "8188");
    EXPECT_FALSE(noticeOf(page).isEmpty());
    // Nothing of it reached the image before Apply.
    EXPECT_EQ(get(M::kLedWidth), 1920u);
    EXPECT_EQ(scalerTook, 0);
}

TEST_F(LedSetTest, ApplyWithTheSizeUnchangedOnlyAsksTheScaler) {
    open();
    keys("RRO");
    EXPECT_EQ(scalerTook, 1);
    EXPECT_EQ(noticeShown(), 0);
    EXPECT_EQ(g_set_led_para.load(), 0);
    // The layout stays as it was.
    EXPECT_EQ(get(M::window(0).x), 100u);
    EXPECT_EQ(get(M::window(0).width), 640u);
    EXPECT_EQ(get(M::window(1).enable), 1u);
    EXPECT_EQ(get(M::screenRect(1).width), 1920u);
}

TEST_F(LedSetTest, ASizeOutOfRangeSetElsewhereIsNotAppliedFromHere) {
    set(M::kLedWidth, 10000);
    persist();
    ledset* page = open();
    EXPECT_EQ(page->fieldText(ledset::WidthField), "10000");
    keys("RRO");
    EXPECT_TRUE(noticeOf(page).startsWith("Not applied"));
    EXPECT_EQ(scalerTook, 0);
    EXPECT_EQ(get(M::window(1).enable), 1u);
}

TEST_F(LedSetTest, AFollowingSyncShowsASizeChangedElsewhere) {
    ledset* page = open();
    set(M::kLedWidth, 1024);
    sync();
    EXPECT_EQ(page->fieldText(ledset::WidthField), "1024");
}

TEST_F(LedSetTest, ModeClosesTheSettingsMenuToo) {
    Pages::registerFactory(PageId::CustomMode, [](QWidget* parent) -> QWidget* {
        return new StandInPage(PageId::CustomMode, parent);
    });
    auto* option = openStandIn(PageId::Option);
    QPointer<StandInPage> guard(option);
    open();
    keys("M");
    EXPECT_EQ(Pages::open(PageId::LedSet), nullptr);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(int(g_page_focus), PageId::CustomMode);
}

}  // namespace
