// The test-pattern page driven by panel keys: the focus ring, the pattern
// number in the image, what Back, Close and Mode leave on the LED screen,
// and the notice when the scaler cannot show a pattern.
#include "ui/test_chart.h"

#include "tests/ui/layout_page_fixture.h"
#include "ui/lockwindow.h"

namespace {

namespace M = ImageMap;
constexpr int L = PanelKey::Left;
constexpr int R = PanelKey::Right;
constexpr int OK = PanelKey::Ok;

class TestChartTest : public LayoutPageTest {
protected:
    test_chart* open() {
        option = openBelow(PageId::Option, PageId::TestChart);
        return g_test_chart;
    }
    int pattern() const { return static_cast<int>(get(M::kTestPattern)); }
    StandInPage* option = nullptr;
};

TEST_F(TestChartTest, KeysWalkTheRingAndOkPutsThePatternOn) {
    test_chart* page = open();
    ASSERT_NE(page, nullptr);
    const struct {
        int key;
        int focus;
        int pattern;
        int requests;  // scaler update requests raised by the step
    } steps[] = {
        {R, 1, 0, 0}, {R, 2, 0, 0},  {OK, 2, 3, 1}, {L, 1, 3, 0}, {L, 0, 3, 0},  {L, 8, 3, 0},
        {R, 0, 3, 0}, {OK, 0, 1, 1}, {L, 8, 1, 0},  {L, 7, 1, 0}, {OK, 7, 8, 1}, {R, 8, 8, 0},
    };
    int n = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(::testing::Message() << "step " << n++);
        press(s.key);
        EXPECT_EQ(page->focusIndex(), s.focus);
        EXPECT_EQ(pattern(), s.pattern);
        EXPECT_EQ(ScalerRequest::take() != 0, s.requests == 1);
        EXPECT_EQ(g_page_focus, PageId::TestChart);
    }
    // OK on Close takes the pattern off and leaves.
    press(OK);
    EXPECT_EQ(pattern(), 0);
    EXPECT_NE(ScalerRequest::take(), 0);
    EXPECT_EQ(g_test_chart, nullptr);
    EXPECT_EQ(g_page_focus, PageId::Option);
    EXPECT_EQ(option->redraws, 1);
}

TEST_F(TestChartTest, BackAlwaysTakesThePatternOffModeLeavesItOn) {
    Pages::registerFactory(PageId::CustomMode, [](QWidget* parent) {
        return new StandInPage(PageId::CustomMode, parent);
    });
    const struct {
        int leave;
        int pattern;
        int pageFocus;
        bool optionOpen;
    } cases[] = {
        {PanelKey::Back, 0, PageId::Option, true},
        {PanelKey::Mode, 4, PageId::CustomMode, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leave);
        open();
        press({R, R, R, OK});
        ASSERT_EQ(pattern(), 4);
        press(c.leave);
        EXPECT_EQ(g_test_chart, nullptr);
        EXPECT_EQ(pattern(), c.pattern);
        EXPECT_EQ(g_page_focus, c.pageFocus);
        EXPECT_EQ(Pages::open(PageId::Option) != nullptr, c.optionOpen);
        delete Pages::open(PageId::Option);
        delete Pages::open(PageId::CustomMode);
        flushDeletes();
    }
}

// A pattern left on with Mode covers window 1: the home screen Back then
// opens names the pattern, in its language, instead of the input under it.
TEST_F(TestChartTest, PatternLeftOnWithModeIsNamedOnTheHomeScreen) {
    const struct {
        uint8_t language;
        int pattern;   // 1-8, chosen on the page
        bool refused;  // more than one window: the scaler shows none
        const char* window1;
    } cases[] = {
        {1, 1, false, "Pattern: Red"},        {1, 6, false, "Pattern: Horizontal line"},
        {0, 2, false, "测试图：绿色"},        {2, 3, false, "Образец: Тест 3"},
        {3, 8, false, "Mẫu thử: Kiểm tra 8"}, {1, 1, true, "DVI"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window1);
        g_language = c.language;
        scaler->pattern_refused = c.refused;
        open();
        for (int i = 1; i < c.pattern; ++i) press(R);
        press({OK, PanelKey::Mode});
        ASSERT_EQ(g_page_focus, PageId::CustomMode);
        press(PanelKey::Back);
        auto* home = qobject_cast<LockWindow*>(Pages::open(PageId::Home));
        ASSERT_NE(home, nullptr);
        EXPECT_EQ(home->windowName(0), QString::fromUtf8(c.window1));
        EXPECT_FALSE(clippedTexts(home).contains(home->windowName(0)));
        delete home;
        g_lockwindow = nullptr;
        flushDeletes();
        set(M::kTestPattern, 0);
    }
}

TEST_F(TestChartTest, PatternIndexPastTheEighthTakesThePatternOff) {
    test_chart* page = open();
    page->slot_Button_on_clicked(5);
    EXPECT_EQ(pattern(), 6);
    page->slot_Button_on_clicked(8);
    EXPECT_EQ(pattern(), 0);
}

// The scaler shows a pattern only over a single window; the page says so
// once the scaler has taken its pattern, not for an answer to an older one.
TEST_F(TestChartTest, PatternTheScalerRefusesIsSaidOnThePage) {
    test_chart* page = open();
    scaler->pattern_refused = true;  // left from before the page wrote anything
    press(OK);
    sync();
    EXPECT_EQ(page->messageText(), "");  // the scaler has not taken pattern 1 yet
    scalerTakesTheImage();
    EXPECT_EQ(page->messageText(),
              "A test pattern needs a single window: close the other windows first");

    for (int language = 0; language < 4; ++language) {
        SCOPED_TRACE(language);
        g_language = static_cast<uint8_t>(language);
        press(OK);
        scalerTakesTheImage();
        EXPECT_NE(page->messageText(), "");
        EXPECT_EQ(clippedTexts(page), QStringList());
    }
    g_language = 1;

    scaler->pattern_refused = false;
    press(R);
    press(OK);
    EXPECT_EQ(page->messageText(), "");  // a new pattern clears the notice
    scalerTakesTheImage();
    EXPECT_EQ(page->messageText(), "");
}

TEST_F(TestChartTest, CaptionsNameOrNumberThePatternsByLanguage) {
    const struct {
        int language;
        const char* third;
        const char* fifth;
        const char* close;
    } cases[] = {
        // The image starts on 0: each step must be a change.
        {2, "Тест 3", "Тест 5", "Закрыть"},
        {3, "Kiểm tra 3", "Kiểm tra 5", "Đóng"},
        {0, "蓝色", "竖线", "关闭测试图"},
        {1, "Blue", "Vertical line", "Close"},
    };
    test_chart* page = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        set(M::kLanguage, static_cast<uint32_t>(c.language));
        sync();  // the page on screen follows the language
        EXPECT_EQ(page->captionText(2), QString::fromUtf8(c.third));
        EXPECT_EQ(page->captionText(4), QString::fromUtf8(c.fifth));
        EXPECT_EQ(page->closeText(), QString::fromUtf8(c.close));
        EXPECT_EQ(clippedTexts(page), QStringList());
    }
}

}  // namespace
