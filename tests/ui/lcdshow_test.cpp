// The panel time-outs page, and the time-outs acting: the panel returns to
// the home screen, and locks, after so long without a key.
#include "ui/lcdshow.h"

#include "tests/ui/settings_page_fixture.h"
#include "ui/lockwindow.h"
#include "ui/mainwindow.h"
#include "ui/panel_idle.h"

namespace {

namespace M = ImageMap;

// Opens the time-outs page from the advanced menu, or builds the real main window, to let the idle
// timers act.
class LcdShowTest : public SettingsPageTest {
protected:
    void TearDown() override {
        g_back_to_mainwindow_time = 0;
        g_auto_lock_time = 0;
        // Both times go back to 0 (never), and the idle timers hear of it so no wait carries into
        // the next test.
        PanelIdle::settingsChanged();
        g_mainwindow = nullptr;
        g_lockwindow = nullptr;
        SettingsPageTest::TearDown();
    }
    // The page is opened from the advanced menu, which Back returns to.
    lcdshow* open() { return openFrom<lcdshow>(PageId::AdvancedOption, PageId::LcdShow); }
    // The main window as start-up makes it, with a settings page open above it.
    MainWindow* panelWithAPageOpen() {
        main = new MainWindow();
        g_mainwindow = main;
        main->show();
        g_page_focus = PageId::Main;
        showPage(PageId::Quality, main);
        // Opening Quality must move focus there, so the return home can be seen.
        EXPECT_EQ(int(g_page_focus), PageId::Quality);
        return main;
    }
    MainWindow* main = nullptr;
};

TEST_F(LcdShowTest, BoxesAreChangedWithKeysAndStoreTheirTimes) {
    lcdshow* page = open();
    ASSERT_NE(page, nullptr);
    // Both start on "never".
    EXPECT_EQ(page->shownEntry(lcdshow::BackBox), 2);
    EXPECT_EQ(page->shownEntry(lcdshow::LockBox), 2);
    // Keys are letters: R Right, L Left, O OK, B Back.
    struct Step {
        const char* keys;
        int focus;
        bool editing;
        int back, lock;  // entries shown
        // Stored in 10 ms ticks: 6000 is 60 s, 3000 is 30 s, 30000 is 5 minutes.
        uint32_t backTicks, lockTicks;
    };
    // Back box entries: 0 = 30 s, 1 = 60 s, 2 = never; lock box: 0 = 5 min, 1 = 10 min, 2 = never;
    // while not editing, R and L move between the two boxes.
    const Step steps[] = {
        {"R", lcdshow::LockBox, false, 2, 2, 0, 0},
        {"R", lcdshow::BackBox, false, 2, 2, 0, 0},
        {"O", lcdshow::BackBox, true, 2, 2, 0, 0},
        {"R", lcdshow::BackBox, true, 0, 2, 0, 0},  // a ring of three
        {"RL", lcdshow::BackBox, true, 0, 2, 0, 0},
        {"R", lcdshow::BackBox, true, 1, 2, 0, 0},
        {"O", lcdshow::BackBox, false, 1, 2, 6000, 0},  // 60 s
        {"ROL", lcdshow::LockBox, true, 1, 1, 6000, 0},
        {"B", lcdshow::LockBox, false, 1, 2, 6000, 0},        // Back undoes the change
        {"ORO", lcdshow::LockBox, false, 1, 0, 6000, 30000},  // 5 minutes
        {"ORO", lcdshow::LockBox, false, 1, 1, 6000, 60000},  // 10 minutes
        {"ORO", lcdshow::LockBox, false, 1, 2, 6000, 0},      // never
        {"LORRO", lcdshow::BackBox, false, 0, 2, 3000, 0},    // 30 s
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.keys);
        keys(s.keys);
        EXPECT_EQ(page->focusIndex(), s.focus);
        EXPECT_EQ(page->editing(), s.editing);
        EXPECT_EQ(page->shownEntry(lcdshow::BackBox), s.back);
        EXPECT_EQ(page->shownEntry(lcdshow::LockBox), s.lock);
        EXPECT_EQ(g_back_to_mainwindow_time, s.backTicks);
        EXPECT_EQ(g_auto_lock_time, s.lockTicks);
        EXPECT_EQ(int(g_page_focus), PageId::LcdShow);
    }
    // Storing the times sends nothing to the scaler.
    EXPECT_EQ(scalerTook, 0);
    keys("B");
    EXPECT_EQ(Pages::open(PageId::LcdShow), nullptr);
    EXPECT_EQ(int(g_page_focus), PageId::AdvancedOption);
    // Opened again, it shows what was stored.
    page = open();
    EXPECT_EQ(page->shownEntry(lcdshow::BackBox), 0);
}

TEST_F(LcdShowTest, WithoutKeysThePanelReturnsToTheHomeScreen) {
    panelWithAPageOpen();
    // 10 ticks of 10 ms each.
    g_back_to_mainwindow_time = 10;  // 100 ms
    PanelIdle::settingsChanged();
    ASSERT_TRUE(runUntil([] { return g_page_focus == PageId::Home; }));
    flushDeletes();
    EXPECT_EQ(Pages::open(PageId::Quality), nullptr);
    ASSERT_NE(g_lockwindow, nullptr);
    EXPECT_TRUE(g_lockwindow->isVisible());
    // Returning home shows the lock window, but the panel lock stays 0.
    EXPECT_EQ(get(M::kPanelLock), 0u);
}

TEST_F(LcdShowTest, AKeyStartsTheWaitAgain) {
    panelWithAPageOpen();
    g_back_to_mainwindow_time = 100;  // 1 s
    PanelIdle::settingsChanged();
    PanelIdle* idle = PanelIdle::instance();
    QElapsedTimer t;
    t.start();
    runUntil([&] { return t.elapsed() >= 500; }, 800);
    ASSERT_TRUE(idle->backPending());
    // After about 500 ms of a 1 s wait, under 600 ms should remain.
    EXPECT_LT(idle->backRemainingMs(), 600);
    press(PanelKey::Right);
    // A key restarts the wait from the full second.
    EXPECT_GT(idle->backRemainingMs(), 800);
    EXPECT_EQ(int(g_page_focus), PageId::Quality);
    EXPECT_TRUE(runUntil([] { return g_page_focus == PageId::Home; }, 3000));
}

TEST_F(LcdShowTest, WithoutKeysThePanelLocks) {
    MainWindow* main = panelWithAPageOpen();
    // 10 ticks, 100 ms before the panel locks.
    g_auto_lock_time = 10;
    PanelIdle::settingsChanged();
    ASSERT_TRUE(runUntil([] { return g_page_focus == PageId::Home; }));
    EXPECT_EQ(get(M::kPanelLock), 1u);
    EXPECT_TRUE(main->lockShown());
}

TEST_F(LcdShowTest, AnUpdateInProgressKeepsItsPageOnScreen) {
    panelWithAPageOpen();
    g_update_flag = 1;
    g_back_to_mainwindow_time = 5;
    PanelIdle::settingsChanged();
    QElapsedTimer t;
    t.start();
    runUntil([&] { return t.elapsed() >= 300; }, 500);
    EXPECT_EQ(int(g_page_focus), PageId::Quality);
    // While the update flag is set the page stays, and the wait starts again rather than ending.
    EXPECT_TRUE(PanelIdle::instance()->backPending());  // waits again
    g_update_flag = 0;
    EXPECT_TRUE(runUntil([] { return g_page_focus == PageId::Home; }));
}

TEST_F(LcdShowTest, NeverMeansNever) {
    panelWithAPageOpen();
    ASSERT_NE(PanelIdle::instance(), nullptr);
    // No time is set in this test, and it expects neither wait to be pending.
    EXPECT_FALSE(PanelIdle::instance()->backPending());
    EXPECT_FALSE(PanelIdle::instance()->lockPending());
}

}  // namespace
