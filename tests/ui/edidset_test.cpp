// The EDID page driven by panel keys and the number keyboard: the levels,
// what reaches the EDID table, and timings the input side could not
// announce, which are said on the page and not stored.
#include "ui/edidset.h"

#include "tests/ui/layout_page_fixture.h"

namespace {

namespace M = ImageMap;
constexpr int L = PanelKey::Left;
constexpr int R = PanelKey::Right;
constexpr int OK = PanelKey::Ok;
constexpr int BACK = PanelKey::Back;
constexpr int kTyped = 0;  // the step confirms `typed` on the number keyboard

class EdidSetTest : public LayoutPageTest {
protected:
    EDIDset* open() {
        choose = openBelow(PageId::InputChoose, PageId::EdidSet);
        return g_edidset;
    }
    QString table(int source) const {
        const M::Timing t = M::edidTiming(source);
        return QString("%1x%2@%3").arg(get(t.width)).arg(get(t.height)).arg(get(t.refresh));
    }
    void setTable(int source, int w, int h, int r) {
        const M::Timing t = M::edidTiming(source);
        set(t.width, w);
        set(t.height, h);
        set(t.refresh, r);
    }
    StandInPage* choose = nullptr;
};

TEST_F(EdidSetTest, KeysWalkSourcesPanelAndRefreshAndSaveStoresTheTiming) {
    for (int s = 0; s < 4; ++s) setTable(s, 1280, 720, 30);
    EDIDset* page = open();
    ASSERT_NE(page, nullptr);
    const struct {
        int key;
        const char* typed;
        int level;
        int focus;
        const char* refresh;  // the panel's refresh text
        const char* hdmi2;    // the table's words for HDMI2
    } steps[] = {
        {R, nullptr, 0, 1, "", "1280x720@30"},
        {R, nullptr, 0, 2, "", "1280x720@30"},
        {L, nullptr, 0, 1, "", "1280x720@30"},
        {R, nullptr, 0, 2, "", "1280x720@30"},
        {OK, nullptr, 1, 0, "30", "1280x720@30"},  // HDMI2's panel
        {OK, nullptr, 1, 0, "30", "1280x720@30"},  // W on the keyboard
        {kTyped, "1920", 1, 0, "30", "1280x720@30"},
        {R, nullptr, 1, 1, "30", "1280x720@30"},
        {OK, nullptr, 1, 1, "30", "1280x720@30"},
        {kTyped, "1080", 1, 1, "30", "1280x720@30"},
        {R, nullptr, 1, 2, "30", "1280x720@30"},
        {OK, nullptr, 2, 2, "30", "1280x720@30"},  // choosing the refresh
        {R, nullptr, 2, 2, "60", "1280x720@30"},
        {R, nullptr, 2, 2, "30", "1280x720@30"},
        {L, nullptr, 2, 2, "60", "1280x720@30"},
        {BACK, nullptr, 1, 2, "60", "1280x720@30"},
        {L, nullptr, 1, 1, "60", "1280x720@30"},
        {L, nullptr, 1, 0, "60", "1280x720@30"},
        {L, nullptr, 1, 4, "60", "1280x720@30"},
        {OK, nullptr, 0, 2, "60", "1920x1080@60"},  // Save
    };
    int n = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(::testing::Message() << "step " << n++);
        if (s.key == kTyped)
            typeOnPad(s.typed);
        else
            press(s.key);
        EXPECT_EQ(page->level(), s.level);
        EXPECT_EQ(page->uiSelect(), s.focus);
        if (s.level > 0) {
            EXPECT_EQ(page->fieldText(EDIDset::EntryRefresh), s.refresh);
        }
        EXPECT_EQ(table(2), s.hdmi2);
        EXPECT_EQ(g_page_focus, PageId::EdidSet);
    }
    // 0x38C, 0x38E, 0x390 hold the new timing; the other sources kept theirs.
    EXPECT_EQ(byteAt(0x38C) | byteAt(0x38D) << 8, 1920);
    EXPECT_EQ(byteAt(0x390), 60);
    EXPECT_EQ(table(1), "1280x720@30");
    EXPECT_NE(ScalerRequest::take(), 0);
    EXPECT_EQ(page->sourceLine(2), "HDMI2|1920x1080@60Hz");
    EXPECT_TRUE(page->refreshIs60());

    press(BACK);
    EXPECT_EQ(g_edidset, nullptr);
    EXPECT_EQ(g_page_focus, PageId::InputChoose);
    EXPECT_EQ(choose->redraws, 1);
}

TEST_F(EdidSetTest, CancelAndBackLeaveTheTableAsItWas) {
    setTable(0, 1920, 1080, 60);
    EDIDset* page = open();
    for (int leave : {int(EDIDset::EntryCancel), -1}) {
        SCOPED_TRACE(leave);
        press(OK);  // DVI
        press(OK);
        typeOnPad("800");
        press({R, R, OK, R, OK});  // refresh 30
        if (leave < 0) {
            press(BACK);
        } else {
            press(R);
            press(OK);  // Cancel
        }
        EXPECT_EQ(page->level(), EDIDset::Sources);
        EXPECT_FALSE(page->panelOpen());
        EXPECT_EQ(table(0), "1920x1080@60");
        EXPECT_EQ(ScalerRequest::take(), 0);
    }
}

// A timing the input side could not put in the EDID is refused on the page:
// the table keeps its words and the panel stays open with the typed values.
TEST_F(EdidSetTest, TimingTheInputCannotAnnounceIsSaidAndNotStored) {
    const struct {
        const char* width;
        const char* height;
        bool stored;
        const char* message;
    } cases[] = {
        {"4096", "1080", false, "Not stored: W and H must be 1-4095"},
        {"1920", "0", false, "Not stored: W and H must be 1-4095"},
        {"4095", "4095", false, "Not stored: 4095x4095@60Hz is too fast for the input"},
        {"3840", "2160", true, ""},
        {"640", "480", true, ""},
    };
    setTable(1, 1920, 1080, 60);
    EDIDset* page = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        setTable(1, 1920, 1080, 60);
        if (page->level() == EDIDset::Sources) {
            press(R);
            press(OK);  // HDMI1's panel
            press(L);   // back to W
            press(R);
        }
        ASSERT_EQ(page->uiSelect(), EDIDset::EntryW);
        press(OK);
        typeOnPad(c.width);
        press(R);
        press(OK);
        typeOnPad(c.height);
        press({L, L, OK});  // Save
        EXPECT_EQ(page->messageText(), c.message);
        EXPECT_EQ(page->panelOpen(), !c.stored);
        EXPECT_EQ(table(1),
                  c.stored ? QString("%1x%2@60").arg(c.width, c.height) : QString("1920x1080@60"));
        if (!c.stored) {
            EXPECT_EQ(page->fieldText(EDIDset::EntryW), c.width);
            press(R);  // from Save round to W
        } else {
            press(L);  // from HDMI1 to DVI; the next case walks back
        }
        ScalerRequest::take();
    }
}

TEST_F(EdidSetTest, ModeClosesTheSelectionPageToo) {
    Pages::registerFactory(PageId::CustomMode, [](QWidget* parent) {
        return new StandInPage(PageId::CustomMode, parent);
    });
    open();
    press(PanelKey::Mode);
    EXPECT_EQ(g_edidset, nullptr);
    EXPECT_EQ(Pages::open(PageId::InputChoose), nullptr);
    EXPECT_EQ(g_page_focus, PageId::CustomMode);
}

TEST_F(EdidSetTest, TextsFitInFourLanguages) {
    for (int s = 0; s < 4; ++s) setTable(s, 3840, 2160, 60);
    for (int language = 0; language < 4; ++language) {
        SCOPED_TRACE(language);
        g_language = static_cast<uint8_t>(language);
        EDIDset* page = open();
        EXPECT_EQ(clippedTexts(page), QStringList());
        press(OK);
        press(OK);
        typeOnPad("5000");
        press({L, OK});  // Save: refused
        EXPECT_NE(page->messageText(), "");
        EXPECT_EQ(clippedTexts(page), QStringList());
        press(BACK);
        press(BACK);
        delete choose;
        flushDeletes();
    }
}

}  // namespace
