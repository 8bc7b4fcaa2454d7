// The user-mode page driven by panel keys: browsing the sixteen slots, the
// buttons of a stored one, calling and deleting, the preview taken from the
// stored copy, where Back goes, and a called layout the scaler refuses.
#include "ui/custommode.h"

#include <QDir>
#include <QFile>

#include "core/paths.h"
#include "tests/ui/layout_page_fixture.h"
#include "ui/lockwindow.h"
#include "video/omenu.h"

namespace {

namespace M = ImageMap;
// Short names for the panel keys, so each row of the step tables below is one key press.
constexpr int L = PanelKey::Left;
constexpr int R = PanelKey::Right;
constexpr int OK = PanelKey::Ok;
constexpr int BACK = PanelKey::Back;

class CustomModeTest : public LayoutPageTest {
protected:
    void SetUp() override {
        LayoutPageTest::SetUp();
        QDir().mkpath(Paths::map("/data/modes"));
    }
    void TearDown() override {
        LayoutPageTest::TearDown();
        // The global lock-window pointer is cleared after the base teardown, so no later test sees
        // a value left from this one.
        g_lockwindow = nullptr;
    }
    CustomMode* open() {
        // The main page is kept so each test can delete it and read its redraw count; the page
        // itself is reached through the global it sets.
        main = openBelow(PageId::Main, PageId::CustomMode);
        return g_custommode;
    }
    // The live mode part stored as slot `slot`, as a save from the panel does.
    void saveLiveAs(int slot) {
        set(M::kModeSaveRequest, 0);
        // An ASSERT inside a void helper returns only from the helper, so a failed write is
        // reported but the calling test goes on.
        ASSERT_TRUE(ram.writeModeFile(slot, false));
    }
    // Stored modes are numbered one above their slot: Use on slot 2 below leaves 3 here.
    int currentMode() const { return static_cast<int>(get(M::kCurrentMode)); }
    StandInPage* main = nullptr;
};

TEST_F(CustomModeTest, OpensOnTheSlotOfTheCurrentMode) {
    // The current mode n opens slot n-1, so 5 opens slot 4 and 16 opens the last slot, 15. Both 0
    // and 17 open slot 0. The ID text is always the slot plus one.
    const struct {
        int current;
        int slot;
        const char* id;
    } cases[] = {{0, 0, "ID:1"}, {5, 4, "ID:5"}, {16, 15, "ID:16"}, {17, 0, "ID:1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current);
        set(M::kCurrentMode, c.current);
        CustomMode* page = open();
        EXPECT_EQ(page->slot(), c.slot);
        EXPECT_EQ(g_mode_select, c.slot);
        EXPECT_EQ(page->idText(), c.id);
        // The page and main are deleted and deferred deletes are flushed, so the next case opens
        // on an empty stack.
        delete page;
        delete main;
        flushDeletes();
    }
}

TEST_F(CustomModeTest, KeysBrowseChooseAButtonAndCallAMode) {
    storeMode(2, 0x00);
    storeMode(15, 0x01);  // its menu is on but no menu file is stored: two buttons
    set(M::kLedWidth, 1920);
    CustomMode* page = open();
    ASSERT_NE(page, nullptr);
    // Each row is the state after its key. Left from slot 0 wraps to 15. OK on a stored slot
    // enters Choosing on button 0, and Right past the second of two buttons wraps to 0. Back
    // returns to browsing but keeps the button index. Use on slot 2 replaces the live LED width
    // with the stored value, here 0.
    const struct {
        int key;
        int slot;
        int state;
        int button;
        int current;   // 0x362
        int ledWidth;  // of the live image
    } steps[] = {
        {OK, 0, 0, 0, 0, 1920},  // empty slot: stays browsing
        {L, 15, 0, 0, 0, 1920}, {OK, 15, 1, 0, 0, 1920}, {R, 15, 1, 1, 0, 1920},
        {R, 15, 1, 0, 0, 1920}, {L, 15, 1, 1, 0, 1920},  {BACK, 15, 0, 1, 0, 1920},
        {R, 0, 0, 1, 0, 1920},  {R, 1, 0, 1, 0, 1920},   {R, 2, 0, 1, 0, 1920},
        {OK, 2, 1, 0, 0, 1920}, {OK, 2, 0, 0, 3, 0},  // Use
    };
    int n = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(::testing::Message() << "step " << n++);
        press(s.key);
        EXPECT_EQ(page->slot(), s.slot);
        EXPECT_EQ(page->idText(), QString("ID:%1").arg(s.slot + 1));
        EXPECT_EQ(page->buttonState(), s.state);
        // The selector is in its modifying state exactly while the page is choosing a button.
        EXPECT_EQ(page->selectorModifying(), s.state == CustomMode::Choosing);
        if (s.state == CustomMode::Choosing) {
            EXPECT_EQ(page->focusedButton(), s.button);
        }
        EXPECT_EQ(currentMode(), s.current);
        EXPECT_EQ(int(get(M::kLedWidth)), s.ledWidth);
        EXPECT_EQ(g_page_focus, PageId::CustomMode);
    }
    // The whole stored part is in the image, and the scaler was asked.
    const KelRamPara::ModeRecord record = ram.modeRecord(2);
    const ParamImage image = ram.snapshot();
    EXPECT_TRUE(std::equal(record.begin() + 2, record.begin() + 2 + KelRamPara::kModePartLength,
                           image.data() + KelRamPara::kModePartStart));
    EXPECT_NE(ScalerRequest::take(), 0);
    EXPECT_TRUE(page->shownTexts().contains("Using"));
}

TEST_F(CustomModeTest, DeleteRemovesTheStoredModeAndItsFile) {
    saveLiveAs(2);
    ASSERT_TRUE(QFile::exists(KelRamPara::modeFilePath(2)));
    CustomMode* page = open();
    // Two Rights from slot 0 reach slot 2, which shows as ID:3. OK enters the buttons, and Right
    // moves to the second one.
    press({R, R, OK, R, OK});  // slot 3, Delete
    EXPECT_EQ(page->buttonState(), CustomMode::Browsing);
    EXPECT_FALSE(ram.KelUserModeSaved(2));
    EXPECT_FALSE(QFile::exists(KelRamPara::modeFilePath(2)));
    EXPECT_FALSE(page->preview().saved);
    EXPECT_TRUE(page->shownTexts().contains("Usermode does not exist"));
    // The slot is now empty, so OK stays in browsing like any empty slot.
    press(OK);  // nothing left to choose
    EXPECT_EQ(page->buttonState(), CustomMode::Browsing);
}

// Every line comes from the stored copy, not from the live image.
TEST_F(CustomModeTest, PreviewShowsWhatTheSlotStores) {
    // The live image is filled in, stored in slot 4 and then changed. A preview line read from the
    // live image would therefore differ from the expected text.
    setTiming(2, 1920, 1080, 60);
    set(M::kLedWidth, 3840);
    set(M::kLedHeight, 1080);
    set(M::kBrightness, 70);
    set(M::kContrast, 40);
    set(M::kSelectedWindow, 1);
    set(M::window(0).enable, 1);
    set(M::window(0).source, 1);
    set(M::window(1).enable, 1);
    set(M::window(1).source, 2);
    set(M::window(1).sound, 0x80FF);
    saveLiveAs(4);
    for (M::Field f : {M::kLedWidth, M::kBrightness, M::window(1).sound, M::window(1).enable})
        set(f, 0);
    set(M::kCurrentMode, 5);

    // The current mode 5 is slot 4, so the preview is marked current. Window 2 was never enabled,
    // so it reads as closed in each language.
    const struct {
        int language;
        const char* name;
        const char* led;
        const char* picture;
        const char* closed;
    } cases[] = {
        {1, "Name:Mode5", "LED size:3840x1080", "Bri:70 CTRST:40 Volume:ON", "Close"},
        {2, "Название:Слот5", "Размер LED:3840x1080", "Яркость:70 Контраст:40 Громкость:Вкл",
         "Откл"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        g_language = static_cast<uint8_t>(c.language);
        CustomMode* page = open();
        const ModePreview& p = page->preview();
        ASSERT_TRUE(p.saved);
        EXPECT_TRUE(p.current);
        EXPECT_EQ(p.name, QString::fromUtf8(c.name));
        EXPECT_EQ(p.ledSize, QString::fromUtf8(c.led));
        EXPECT_EQ(p.picture, QString::fromUtf8(c.picture));
        EXPECT_EQ(p.windows[0], "HDMI1");
        EXPECT_EQ(p.windows[1], "HDMI2");
        EXPECT_EQ(p.windows[2], QString::fromUtf8(c.closed));
        // The menu was off when the slot was stored, so the page offers two buttons, and no text
        // is clipped in either language.
        EXPECT_EQ(page->buttonCount(), 2);
        EXPECT_EQ(clippedTexts(page), QStringList());
        delete page;
        delete main;
        flushDeletes();
    }
}

// The OSD flag is set before saving, so slot 6 stores its menu as on. The menu file is named after
// mode 7, which is slot 6 plus one.
TEST_F(CustomModeTest, StoredMenuAddsItsLinesAndTheMoreButton) {
    set(M::kOsdEnable, 1);
    saveLiveAs(6);
    OSD_LIST menu;
    menu.osdcount = menu.oactcount = 1;
    menu.entry[0].used = true;
    menu.entry[0].x = 10;
    menu.entry[0].effect = 4;
    ASSERT_TRUE(save_json_omenu("/data/modes/MO07.json", menu));
    set(M::kCurrentMode, 7);
    CustomMode* page = open();
    EXPECT_EQ(page->buttonCount(), 3);
    EXPECT_EQ(page->preview().osdLines.value(0), "osd [x:10 y:0 w:0 h:0]");
    EXPECT_EQ(page->preview().osdLines.value(5), "effect:move left");
    // OK enters the buttons; two Rights reach the third one, More. One more Right wraps round to
    // Use.
    press({OK, R, R});
    EXPECT_EQ(page->focusedButton(), CustomMode::MoreButton);
    press(R);
    EXPECT_EQ(page->focusedButton(), CustomMode::UseButton);
    // The slot stays stored and no scaler request is made.
    press({L, OK});  // More: leaves the buttons, nothing else
    EXPECT_EQ(page->buttonState(), CustomMode::Browsing);
    EXPECT_TRUE(ram.KelUserModeSaved(6));
    EXPECT_EQ(ScalerRequest::take(), 0);
}

// Back returns where the page was opened from; Mode on it does nothing.
TEST_F(CustomModeTest, BackGoesToTheMainWindowOrAfterModeToANewHomeScreen) {
    const struct {
        uint8_t shortcut;
        int pageFocus;
        int mainRedraws;
        bool home;
    } cases[] = {{0, PageId::Main, 1, false}, {1, PageId::Home, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.shortcut));
        g_mode_shortcut_key = c.shortcut;
        CustomMode* page = open();
        // Mode pressed on this page leaves it open and focused.
        press(PanelKey::Mode);
        EXPECT_EQ(g_custommode, page);
        EXPECT_EQ(g_page_focus, PageId::CustomMode);
        press(BACK);
        EXPECT_EQ(g_custommode, nullptr);
        EXPECT_EQ(g_page_focus, c.pageFocus);
        EXPECT_EQ(main->redraws, c.mainRedraws);
        EXPECT_EQ(g_mode_shortcut_key, 0);
        EXPECT_EQ(Pages::open(PageId::Home) != nullptr, c.home);
        // Deleting a null pointer does nothing, so this also covers the case where no Home page
        // was made.
        delete Pages::open(PageId::Home);
        g_lockwindow = nullptr;
        delete main;
        flushDeletes();
    }
}

// A stored layout the scaler cannot lay out on the present screen is said
// on the page once the scaler has taken the call.
TEST_F(CustomModeTest, CalledLayoutTheScalerRefusesIsSaidOnThePage) {
    storeMode(0, 0x00);
    CustomMode* page = open();
    scaler->layout_refused = true;
    press({OK, OK});  // Use
    ASSERT_EQ(currentMode(), 1);
    // After sync the page still shows no notice; the refusal appears only once the scaler has
    // taken the image.
    sync();
    EXPECT_EQ(page->messageText(), "");
    scalerTakesTheImage();
    EXPECT_EQ(page->messageText(),
              "This mode's windows do not fit the screen: the default layout shows");
    // Moving to any other slot clears the notice.
    press(R);  // another slot: the notice goes
    EXPECT_EQ(page->messageText(), "");
}

TEST_F(CustomModeTest, RefusalFitsThePageInFourLanguages) {
    // Slot 0 has its menu on, and the current mode is reset to 0 each round so the page opens on
    // slot 0 again.
    storeMode(0, 0x01);
    scaler->layout_refused = true;
    for (int language = 0; language < 4; ++language) {
        SCOPED_TRACE(language);
        g_language = static_cast<uint8_t>(language);
        set(M::kCurrentMode, 0);
        CustomMode* page = open();
        press({OK, OK});
        scalerTakesTheImage();
        EXPECT_NE(page->messageText(), "");
        EXPECT_EQ(clippedTexts(page), QStringList());
        delete page;
        delete main;
        flushDeletes();
    }
}

}  // namespace
