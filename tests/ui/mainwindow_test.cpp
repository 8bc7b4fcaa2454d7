// The main window: its focus ring, the tools pop-up, screen black, sound,
// the panel lock, calling and saving user modes, and the update window.
#include "ui/mainwindow.h"

#include <QPushButton>
#include <algorithm>
#include <thread>

#include "tests/ui/input_page_fixture.h"
#include "tests/ui/panel_fixture.h"
#include "ui/firmwareupdate.h"
#include "ui/lockwindow.h"
#include "ui/mode_window.h"
#include "ui/page_ids.h"
#include "ui/tip.h"
#include "ui/ui_globals.h"

namespace {
using namespace PanelKey;
namespace M = ImageMap;

// Style of a big button without focus, as the option button has once focus moves on.
const QString kBigNormal =
    "background-color: rgb(33, 36, 53);border:2px;border-radius:10px;padding:2px 4px";
// Style of a small button with focus: a 1px orange frame.
const QString kSmallFocused =
    "background-color: rgb(33, 36, 53);border:1px solid "
    "rgb(255,171,84);border-radius:1px;padding:1px 1px";

// Each test starts with the main window on screen in English, focus on Main, and the window
// published in g_mainwindow.
class MainWindowTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        g_language = 1;
        g_page_focus = PageId::Main;
        window = new MainWindow();
        g_mainwindow = window;
        window->show();
    }
    // Deletes every page still open except Main, then the window, and clears the Option factory,
    // which the lock test replaces with a counting one that must not reach later tests.
    void TearDown() override {
        for (int id = PageId::Home; id < PageId::Count; ++id)
            if (id != PageId::Main)
                if (QWidget* page = Pages::open(id)) delete page;
        delete window;
        g_mainwindow = nullptr;
        Pages::registerFactory(PageId::Option, nullptr);
        PanelTest::TearDown();
    }
    QPushButton* button(const char* name) const { return window->findChild<QPushButton*>(name); }
    // The text of the update window on screen; empty while none is.
    static QString updateText() {
        FirmwareUpdate* shown = firmwareUpdateWindow();
        return shown && shown->isVisible() ? shown->titleText() : QString();
    }
    // The tools pop-up open with `tool` (0-3) focused.
    void openTools(int tool) {
        // From focus 0, Left wraps to 5, the tools button, and OK opens the pop-up with tool 0
        // focused.
        press({Left, Ok});
        for (int i = 0; i < tool; ++i) press(Right);
    }
    MainWindow* window = nullptr;
};

// Both rings wrap: Left from 0 gives 5 and Right from 5 gives 0, while in the pop-up Left from 0
// gives 3. Back closes the pop-up and leaves the focus on 5.
TEST_F(MainWindowTest, KeysWalkTheRingOfSixAndTheToolsRingOfFour) {
    struct Step {
        int key;
        int focus;
        bool tools;
    };
    const std::vector<Step> steps = {
        {Left, 5, false},  {Right, 0, false}, {Right, 1, false}, {Right, 2, false},
        {Right, 3, false}, {Right, 4, false}, {Right, 5, false}, {Ok, 0, true},
        {Left, 3, true},   {Right, 0, true},  {Right, 1, true},  {Back, 5, false},
    };
    ASSERT_EQ(window->focusIndex(), 0);
    for (size_t i = 0; i < steps.size(); ++i) {
        press(steps[i].key);
        EXPECT_EQ(window->focusIndex(), steps[i].focus) << "step " << i;
        EXPECT_EQ(window->toolsShown(), steps[i].tools) << "step " << i;
    }
    EXPECT_EQ(g_page_focus, PageId::Main);
}

// Four Rights take the focus from 0 to 4: the option button is back in its plain big style, and
// Button_lock wears the small focus frame.
TEST_F(MainWindowTest, FocusFrameMovesFromABigButtonToASmallOne) {
    press({Right, Right, Right, Right});
    EXPECT_EQ(button("option")->styleSheet(), kBigNormal);
    EXPECT_EQ(button("Button_lock")->styleSheet(), kSmallFocused);
}

// Each OK on tool 0 toggles kScreenState between 0 and 1, and take() gives 1 both times, so every
// toggle raises a request of its own.
TEST_F(MainWindowTest, ScreenBlackTogglesTheScreenStateForTheScaler) {
    openTools(0);
    press(Ok);
    EXPECT_EQ(get(M::kScreenState), 1u);
    EXPECT_EQ(ScalerRequest::take(), 1);
    press(Ok);
    EXPECT_EQ(get(M::kScreenState), 0u);
    EXPECT_EQ(ScalerRequest::take(), 1);
}

// A selected audio window of 7, which does not exist, or a window 2 that is not shown both fall
// back to window 0 and write 0 to kSelectedWindow; otherwise window 2's sound word toggles between
// 0 and 0x80FF.
TEST_F(MainWindowTest, SoundActsOnTheAudioWindowOrFallsBackToWindowZero) {
    struct Case {
        uint32_t audio;
        bool window2Enabled;
        uint32_t soundBefore;
        int expectWindow;
        uint32_t expectAudio;
        uint32_t expectSound;
    };
    const Case cases[] = {
        {7, true, 0x0000, 0, 0, 0x80FF},   // no such window
        {2, false, 0x0000, 0, 0, 0x80FF},  // window 2 not shown
        {2, true, 0x0000, 2, 2, 0x80FF},
        {2, true, 0x80FF, 2, 2, 0x0000},
    };
    for (const Case& c : cases) {
        set(M::kSelectedWindow, c.audio);
        set(M::window(2).enable, c.window2Enabled);
        set(M::window(0).sound, c.soundBefore);
        set(M::window(2).sound, c.soundBefore);
        // The button is clicked directly, without walking the focus ring.
        button("toolButton2")->click();
        EXPECT_EQ(get(M::kSelectedWindow), c.expectAudio) << c.audio;
        EXPECT_EQ(get(M::window(c.expectWindow).sound), c.expectSound) << c.audio;
        EXPECT_EQ(ScalerRequest::take(), 1);
    }
}

TEST_F(MainWindowTest, PanelLockStopsThePagesButNotTheTools) {
    int opened = 0;
    // The factory counts how often the option page is made, so a refused open shows as 0.
    Pages::registerFactory(PageId::Option, [&](QWidget* parent) {
        ++opened;
        return new QDialog(parent);
    });
    // Four Rights reach focus 4, the lock button.
    press({Right, Right, Right, Right, Ok});  // lock
    EXPECT_EQ(get(M::kPanelLock), 1u);
    EXPECT_TRUE(window->lockShown());
    press({Left, Ok});  // option: locked
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(g_page_focus, PageId::Main);
    // Two Rights move from 3 to 5, the tools button; the lock leaves the pop-up working.
    press({Right, Right, Ok});  // tools still open
    EXPECT_TRUE(window->toolsShown());
    // Back closes the pop-up on 5, Left goes to 4 and OK unlocks.
    press({Back, Left, Ok});  // unlock
    EXPECT_EQ(get(M::kPanelLock), 0u);
    press({Left, Ok});
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(g_page_focus, PageId::Option);
}

// In save state every index can be reached, and Left from 0 wraps to 15. In call state only saved
// slots are visited: with slot 6 the only one saved, Left and Right both stay on 6.
TEST_F(MainWindowTest, ModeIndexStepsOverAllSlotsInSaveAndOverSavedOnesInCall) {
    openTools(3);
    press(Ok);
    ASSERT_TRUE(window->saveState());
    press(Left);
    EXPECT_EQ(window->modeIndex(), 15);
    press(Right);
    EXPECT_EQ(window->modeIndex(), 0);
    press(Back);
    storeMode(6, 0x11);
    press({Left, Ok});  // call
    ASSERT_TRUE(window->callState());
    EXPECT_EQ(window->modeIndex(), 6);
    press(Right);
    EXPECT_EQ(window->modeIndex(), 6);
    press(Left);
    EXPECT_EQ(window->modeIndex(), 6);
}

TEST_F(MainWindowTest, SavedModeIsWrittenToItsFileAndCalledBack) {
    set(M::kLedWidth, 1234);
    openTools(3);
    // Two Rights from index 0 reach index 2, and the request then holds 3; the tip waits until the
    // sync carries out the save.
    press({Ok, Right, Right, Ok});  // save slot 3
    EXPECT_EQ(get(M::kModeSaveRequest), 3u);
    EXPECT_TRUE(window->tipPending());
    // The sync writes the 4096-byte file custom_mode3, makes mode 3 current, clears the request
    // and shows a tip of type 1.
    sync();
    QByteArray file = root.readFile("/data/modes/custom_mode3");
    ASSERT_EQ(file.size(), 4096);
    EXPECT_EQ(uint8_t(file[0]), 0xAA);
    EXPECT_EQ(get(M::kCurrentMode), 3u);
    EXPECT_EQ(get(M::kModeSaveRequest), 0u);
    EXPECT_FALSE(window->tipPending());
    ASSERT_TRUE(g_tip && g_tip->isVisible());
    EXPECT_EQ(g_tip->shownType(), 1);
    // The tip is hidden and its flag reset so the calling half starts without one.
    g_tip->hide();
    g_tip_flag = 0;

    set(M::kLedWidth, 999);
    // Back returns to the tools ring on 3, and Left then OK opens call state with the focus on the
    // slot just saved.
    press({Back, Left, Ok});  // call state: focus on the saved slot
    ASSERT_TRUE(window->callState());
    EXPECT_EQ(window->modeIndex(), 2);
    // Requests left from earlier are taken here, so the next count covers only the call.
    ScalerRequest::take();
    // Calling the slot brings back the saved image: the LED width returns to 1234 over the 999
    // written after the save.
    press(Ok);
    EXPECT_EQ(get(M::kLedWidth), 1234u);
    EXPECT_EQ(get(M::kCurrentMode), 3u);
    EXPECT_EQ(ScalerRequest::take(), 1);
}

TEST_F(MainWindowTest, EmptySlotIsNotCalledButTurnsGreen) {
    storeMode(6, 0x22);
    set(M::kCurrentMode, 0);
    openTools(2);
    press(Ok);
    ParamImage before = ram.snapshot();
    // Clicking an empty slot leaves the whole image unchanged; the only effect is the frame's
    // colour.
    window->modeWindow()->slotButton(4)->click();
    EXPECT_TRUE(ram.snapshot() == before);
    EXPECT_EQ(window->modeWindow()->slotFrame(4)->styleSheet(),
              "background-color: #00D65B;border-radius:5px;");
}

TEST_F(MainWindowTest, SaveOfTheSlotAlreadyRequestedRaisesNothing) {
    set(M::kModeSaveRequest, 4);
    openTools(3);
    press(Ok);
    // With 4 already in kModeSaveRequest, this click raises no scaler request.
    window->modeWindow()->slotButton(3)->click();
    EXPECT_EQ(ScalerRequest::take(), 0);
}

TEST_F(MainWindowTest, BackOpensAFreshHomeScreen) {
    // Back from Main opens a new home page; after OK that page deletes itself later, so runUntil
    // waits for it to go.
    press(Back);
    EXPECT_EQ(g_page_focus, PageId::Home);
    ASSERT_NE(Pages::open(PageId::Home), nullptr);
    press(Ok);
    EXPECT_EQ(g_page_focus, PageId::Main);
    EXPECT_TRUE(runUntil([] { return Pages::open(PageId::Home) == nullptr; }));
}

TEST_F(MainWindowTest, KnobEventsOfTheBoardReachThePageOnScreen) {
    // The board's knob events are read only after initialize succeeds; both turns arrive through
    // the event loop, moving the focus from 0 to 2.
    ASSERT_TRUE(lcd_touch::pInstance()->initialize());
    root.board().turnKnob(Right);
    root.board().turnKnob(Right);
    EXPECT_TRUE(runUntil([&] { return window->focusIndex() == 2; }));
}

// Keys the knob delivered in a burst are taken one per turn of the event
// loop: a page Back closed is gone before the next OK opens another, so a
// burst never holds dozens of pages (and their memory) at once.
TEST_F(MainWindowTest, ABurstOfKnobKeysHoldsOnePageAtATime) {
    int alive = 0, mostAlive = 0, opened = 0;
    // alive counts the pages in existence, mostAlive records its peak and opened counts every page
    // made.
    Pages::registerFactory(PageId::MachineState, [&](QWidget* parent) -> QWidget* {
        auto* page = new StandInPage(PageId::MachineState, parent);
        mostAlive = std::max(mostAlive, ++alive);
        ++opened;
        QObject::connect(page, &QObject::destroyed, [&alive] { --alive; });
        return page;
    });
    ASSERT_TRUE(lcd_touch::pInstance()->initialize());
    // All 60 knob keys are queued before the event loop runs at all.
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(root.board().turnKnob(Ok));
        ASSERT_TRUE(root.board().turnKnob(Back));
    }
    // Every page must have been opened and destroyed before the peak is checked.
    EXPECT_TRUE(runUntil([&] { return opened == 30 && alive == 0; })) << opened << " " << alive;
    EXPECT_EQ(mostAlive, 1);
    // Unregistered so later tests do not build counting pages.
    Pages::registerFactory(PageId::MachineState, nullptr);
}

// A local register written by a link thread, as the TCP link does.
void writeRegisterFromALink(uint8_t reg, uint8_t value) {
    // The thread is joined at once, so the write is done on return, but the window learns of it
    // only through the event loop.
    std::thread([=] {
        Request r = Request::local(0xA0);
        r.u8(reg).u8(0xFF).u8(0).u8(value);
        r.send();
    }).join();
}

TEST_F(MainWindowTest, ShowsTheUpdateStateOfRegisters9And10) {
    // Holding the ticks at 0 means the dots advance only when advance() is called.
    G_timeTicks.hold(0);
    ASSERT_TRUE(updateText().isEmpty());
    writeRegisterFromALink(9, 16);
    EXPECT_TRUE(runUntil([&] { return updateText() == "Updating .."; }));
    G_timeTicks.advance(100);  // a second later: one more dot
    EXPECT_TRUE(runUntil([&] { return updateText() == "Updating ..."; }));
    writeRegisterFromALink(10, 0x80);  // bit 7 alone does not count: the update is over
    EXPECT_TRUE(runUntil([&] { return updateText().isEmpty(); }));
    // Any bit below bit 7 of register 10 brings the update window back.
    writeRegisterFromALink(10, 0x01);
    EXPECT_TRUE(runUntil([&] { return !updateText().isEmpty(); }));
    // Register 9 set to 15 closes the window again.
    writeRegisterFromALink(9, 15);
    EXPECT_TRUE(runUntil([&] { return updateText().isEmpty(); }));
}

TEST_F(MainWindowTest, NoticeClosesItselfAfterThreeSecondsAndOnlyKnownTypesShow) {
    G_timeTicks.hold(0);
    // Type 2 is not shown, and its flag stays 0.
    showNotice(2);
    EXPECT_FALSE(g_tip->isVisible());
    EXPECT_EQ(g_tip_flag, 0);
    showNotice(1);
    ASSERT_TRUE(g_tip->isVisible());
    // At 299 ticks, with events processed for about 100 ms, the notice is still up.
    G_timeTicks.advance(299);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_TRUE(g_tip->isVisible());
    // The 300th tick closes it and sets the flag back to 0.
    G_timeTicks.advance(1);
    EXPECT_TRUE(runUntil([] { return !g_tip->isVisible(); }));
    EXPECT_EQ(g_tip_flag, 0);
}

}  // namespace
