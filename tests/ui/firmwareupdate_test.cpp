// The update window opened and closed by the main window's update start and
// end: its dots and marker by the clock, its progress line, and the panel
// keys it holds while shown.
#include "ui/firmwareupdate.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/update_indication.h"
#include "ledout/upgrade_report.h"
#include "tests/ui/panel_fixture.h"
#include "tests/ui/panel_keys_driver.h"
#include "ui/firmware_usbgrade.h"
#include "ui/mainwindow.h"
#include "ui/page_ids.h"

namespace {

using panel_test::type;

class UpdateWindowTest : public PanelTest {
protected:
    static void SetUpTestSuite() {
        PanelTest::SetUpTestSuite();
        registerFirmwareUsbGradePage();
    }
    void SetUp() override {
        PanelTest::SetUp();
        g_language = 1;
        g_page_focus = PageId::Main;
        g_usb_grade = 0;
        // The main window opens the update window when an update starts, so one is made, set as
        // the global and shown.
        main = new MainWindow();
        g_mainwindow = main;
        main->show();
    }
    void TearDown() override {
        // An update or a report left running would carry the window or its progress into the next
        // test.
        UpdateIndication::end();
        UpgradeReport::begin();
        UpgradeReport::finish();
        // Every open page except Main is deleted, then the main window itself.
        for (int id = 0; id < PageId::Count; ++id)
            if (id != PageId::Main) delete Pages::open(id);
        delete main;
        g_mainwindow = nullptr;
        panel_test::settle();
        PanelTest::TearDown();
    }
    // The update window on screen, after the main window was told.
    static FirmwareUpdate* openWindow() {
        // The window appears only after the start is handled, so the call waits until it is shown
        // and returns null if it never is.
        UpdateIndication::start();
        runUntil([] { return firmwareUpdateWindow() && firmwareUpdateWindow()->isVisible(); });
        return firmwareUpdateWindow();
    }
    MainWindow* main = nullptr;
};

TEST_F(UpdateWindowTest, DotsAndMarkerFollowTheClock) {
    struct Step {
        uint32_t elapsed;  // ticks since the window opened
        const char* dots;
        int markerY;
    };
    // The rows fit dots cycling 2, 3, 4 every 100 ticks and a marker moving down one pixel every 2
    // ticks from 60, back to 60 every 114 ticks: at 300, 300 / 100 = 3 gives 2 dots and 300 % 114
    // = 72 gives 60 + 36 = 96.
    const std::vector<Step> steps = {
        {0, "..", 60},      {1, "..", 60},     {2, "..", 61},    {99, "..", 109},
        {100, "...", 110},  {113, "...", 116}, {114, "...", 60},  // back to the top
        {200, "....", 103}, {300, "..", 96},
    };
    const uint32_t opened = 5000;
    // Holding the tick clock at chosen values sets the elapsed time without waiting.
    G_timeTicks.hold(opened);
    FirmwareUpdate* window = openWindow();
    ASSERT_NE(window, nullptr);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.elapsed);
        G_timeTicks.hold(opened + s.elapsed);
        const QString title = QString("Updating ") + s.dots;
        // The window redraws on its own timing, so the check waits for the marker before comparing
        // the title.
        EXPECT_TRUE(runUntil([&] { return window->markerY() == s.markerY; })) << window->markerY();
        EXPECT_EQ(window->titleText(), title);
    }
}

TEST_F(UpdateWindowTest, TheTextFollowsTheLanguage) {
    struct Case {
        int language;
        const char* text;
    };
    // Only language 0 has its own title; 1 to 3 and the unknown 7 show English.
    const Case cases[] = {{0, "升级中，请勿断电 .."},
                          {1, "Updating .."},
                          {2, "Updating .."},
                          {3, "Updating .."},
                          {7, "Updating .."}};
    G_timeTicks.hold(1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        g_language = static_cast<uint8_t>(c.language);
        FirmwareUpdate* window = openWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->titleText(), QString::fromUtf8(c.text));
        UpdateIndication::end();
        // The window is deleted on end, so each case opens a new one in its language.
        EXPECT_TRUE(runUntil([] { return firmwareUpdateWindow() == nullptr; }));
    }
}

TEST_F(UpdateWindowTest, AUsbUpgradeShowsWhatIsWrittenAndHowFar) {
    FirmwareUpdate* window = openWindow();
    ASSERT_NE(window, nullptr);
    // Before a report begins there is no progress text.
    EXPECT_EQ(window->progressText(), "");  // an update the PC tool indicates has none
    UpgradeReport::begin();
    EXPECT_TRUE(runUntil([&] { return window->progressText() == "0%"; }));
    UpgradeReport::setItem("FPGA A");
    UpgradeReport::setPercent(42);
    // Item and percent are joined by two spaces; before any item the percent stands alone.
    EXPECT_TRUE(runUntil([&] { return window->progressText() == "FPGA A  42%"; }))
        << window->progressText().toStdString();
    UpgradeReport::finish();
    EXPECT_TRUE(runUntil([&] { return window->progressText().isEmpty(); }));
}

TEST_F(UpdateWindowTest, HoldsThePanelKeysWhileShown) {
    ASSERT_TRUE(showPage(PageId::FirmwareUsbGrade, main));
    firmware_usbgrade* page = g_firmware_usbgrade;
    ASSERT_NE(page, nullptr);
    FirmwareUpdate* window = openWindow();
    ASSERT_NE(window, nullptr);

    // While the window is shown none of these keys reaches the page: focus, state and the open
    // page stay as they were.
    type("R O B M L");
    ASSERT_EQ(Pages::open(PageId::FirmwareUsbGrade), page);
    EXPECT_EQ(int(g_page_focus), PageId::FirmwareUsbGrade);
    EXPECT_EQ(page->focusIndex(), 0);
    EXPECT_EQ(page->state(), firmware_usbgrade::State::Browsing);
    EXPECT_TRUE(window->isVisible());

    UpdateIndication::end();
    EXPECT_TRUE(runUntil([] { return firmwareUpdateWindow() == nullptr; }));
    // Once the window is gone, Right moves the page's focus from 0 to 1.
    type("R");  // the keys reach the page again
    EXPECT_EQ(page->focusIndex(), 1);
}

}  // namespace
