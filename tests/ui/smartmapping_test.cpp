// The smart-mapping page driven by panel keys: the fields typed on the
// number pad, values out of range refused with a notice, the actions that
// start the receiving-card jobs (one at a time, a progress ring while one
// runs), and the ring following the jobs' progress from another thread.
#include "ui/smartmapping.h"

#include <thread>

#include "ledout/rcv_recovery_job.h"
#include "tests/ui/input_page_fixture.h"
#include "ui/menu_pages.h"
#include "ui/qroundprogressbar.h"

namespace {

// Each test starts with the menu pages and the smart-mapping page registered and card 0's manager
// state reset, then marked running, so the page's actions are not refused because the card is not
// ready.
class SmartMappingTest : public InputPageTest {
protected:
    void SetUp() override {
        InputPageTest::SetUp();
        registerMenuPages();
        registerSmartMappingPage();
        fpga.resetState();
        running();
    }
    // Puts card 0's register state, power-up step and link-check step at their finished values.
    // Tests that reset the manager call it again, and one test moves a single step back to get the
    // refusal.
    void running() {
        fpga.MCU_REG_func[0][fpga_manage::kRegState] = fpga_manage::kStateRunning;
        fpga.power_up_step[0] = fpga_manage::kBringUpDone;
        fpga.link_check_step[0] = fpga_manage::kLinkRunning;
    }
    // Detaches the job progress sink and resets the manager before the base teardown, so the next
    // test starts from the same card state.
    void TearDown() override {
        fpga_manage::setJobProgressSink(nullptr);
        fpga.resetState();
        InputPageTest::TearDown();
    }
    // Settings menu, then its smart-mapping entry, as a user reaches the page.
    SmartMapping* openPage() {
        // Six Right presses from where the settings menu puts its focus reach the smart-mapping
        // entry. The EXPECT checks that OK opened the page. The returned global is null if it did
        // not.
        showPage(PageId::Option, nullptr);
        for (int i = 0; i < 6; ++i) press(PanelKey::Right);
        press(PanelKey::Ok);
        EXPECT_EQ(int(g_page_focus), PageId::SmartMapping);
        return g_smartmapping;
    }
    // Moves the page's focus to ring entry `index` with Right and presses OK.
    void okOn(SmartMapping* page, int index) {
        // The loop stops after EntryCount presses, one full round of the ring, so an index the
        // ring never reaches ends in the failed ASSERT instead of an endless loop.
        for (int i = 0; i < SmartMapping::EntryCount && page->focusIndex() != index; ++i)
            press(PanelKey::Right);
        ASSERT_EQ(page->focusIndex(), index);
        press(PanelKey::Ok);
    }
    // OK on a field opens the number pad; typeOnPad then types the text and confirms it.
    void typeField(SmartMapping* page, int field, const QString& text) {
        okOn(page, field);
        typeOnPad(text);
    }
    // The job kind the manager took is read from byte 0 of g_send_para, so it is only meaningful
    // after a managerCycle.
    static uint8_t runningKind() { return g_send_para[0]; }
    // Lets the manager take the queued job.
    void managerCycle() {
        // The held tick count is moved on by one before each call, so every cycle runs at a new
        // tick.
        G_timeTicks.hold(G_timeTicks.load() + 1);
        fpga.fpga_manage_deal();
    }
};

// Send only queues the job: job_active and the ring are checked before any cycle. The kind and the
// layout in g_line_type are checked after managerCycle has taken the job.
TEST_F(SmartMappingTest, KeysTypeTheLayoutAndSendStartsTheMappingWithIt) {
    SmartMapping* page = openPage();
    ASSERT_NE(page, nullptr);
    struct Step {
        int field;
        const char* typed;
    } steps[] = {
        {SmartMapping::Rows, "4"},       {SmartMapping::Columns, "8"},
        {SmartMapping::Width, "128"},    {SmartMapping::Height, "64"},
        {SmartMapping::XOffset, "1920"}, {SmartMapping::YOffset, "30"},
        {SmartMapping::Port, "3"},       {SmartMapping::Route, "12"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.field);
        typeField(page, s.field, s.typed);
        EXPECT_EQ(page->fieldText(s.field), s.typed);
    }
    okOn(page, SmartMapping::Send);
    EXPECT_TRUE(fpga.job_active());
    ASSERT_NE(g_qround_bar, nullptr);
    EXPECT_EQ(page->messageText(), "");
    managerCycle();
    EXPECT_EQ(runningKind(), fpga_manage::kJobSmartMapping);
    const line_type& l = g_line_type;
    EXPECT_EQ(l.rows, 4);
    EXPECT_EQ(l.columns, 8);
    EXPECT_EQ(l.width, 128);
    EXPECT_EQ(l.height, 64);
    EXPECT_EQ(l.xOffset, 1920);
    EXPECT_EQ(l.yOffset, 30);
    EXPECT_EQ(l.port, 2);  // the box prints ports from 1
    EXPECT_EQ(l.route, 12);

    // The values are there when the page is opened again.
    press(PanelKey::Back);
    // Back leaves the page and OK on the same menu entry opens a new one, which still shows route
    // 12.
    ASSERT_EQ(int(g_page_focus), PageId::Option);
    press(PanelKey::Ok);
    ASSERT_NE(g_smartmapping, nullptr);
    EXPECT_EQ(g_smartmapping->fieldText(SmartMapping::Route), "12");
}

// Each case types one bad value and presses Send. It expects the notice with the field's range, no
// job and no ring, then types the earlier text back so every case starts from a valid layout.
TEST_F(SmartMappingTest, ValuesOutOfRangeSayWhichAndStartNothing) {
    SmartMapping* page = openPage();
    ASSERT_NE(page, nullptr);
    struct Case {
        int field;
        const char* typed;
        const char* notice;
    } cases[] = {
        {SmartMapping::Rows, "0", "Out of range: Rows 1-255"},
        {SmartMapping::Columns, "256", "Out of range: Columns 1-255"},
        {SmartMapping::Width, "", "Out of range: Width 1-65535"},
        {SmartMapping::XOffset, "65536", "Out of range: X offset 0-65535"},
        {SmartMapping::Port, "7", "Out of range: Port 1-6"},
        {SmartMapping::Route, "17", "Out of range: Route 1-16"},
        {SmartMapping::Route, "0", "Out of range: Route 1-16"},
        // Each value fits, the far cabinet does not: 255 columns of 300.
        {SmartMapping::Columns, "255", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const QString before = page->fieldText(c.field);
        typeField(page, c.field, c.typed);
        // For the last case the width goes to 300, so 255 columns of 300 make 76500, past 65535,
        // though each value is within its own range. The width is put back to 128 below.
        if (!c.notice) typeField(page, SmartMapping::Width, "300");
        okOn(page, SmartMapping::Send);
        EXPECT_EQ(page->messageText(),
                  c.notice ? QString(c.notice) : QString("Grid and offset pass 65535"));
        EXPECT_FALSE(fpga.job_active());
        EXPECT_EQ(g_qround_bar, nullptr);
        typeField(page, c.field, before);
        if (!c.notice) typeField(page, SmartMapping::Width, "128");
    }
}

TEST_F(SmartMappingTest, OneJobAtATimeAndTheRingFollowsItsProgress) {
    SmartMapping* page = openPage();
    ASSERT_NE(page, nullptr);
    // Confirm starts the save job, and the cycle shows it as the running kind.
    okOn(page, SmartMapping::Confirm);
    ASSERT_NE(g_qround_bar, nullptr);
    managerCycle();
    EXPECT_EQ(runningKind(), fpga_manage::kJobSave);

    // While the ring is up the actions do nothing.
    okOn(page, SmartMapping::MappingState);
    okOn(page, SmartMapping::Send);
    EXPECT_EQ(runningKind(), fpga_manage::kJobSave);
    EXPECT_EQ(page->messageText(), "");

    // Progress comes from the manager thread.
    std::thread([] { emit SmartMappingProgress::instance()->sig_qround_bar_update(42); }).join();
    ASSERT_TRUE(runUntil([] { return g_qround_bar && g_qround_bar->value() == 42; }));
    std::thread([] { emit SmartMappingProgress::instance()->sig_qround_bar_update(100); }).join();
    ASSERT_TRUE(runUntil([] { return g_qround_bar == nullptr; }));

    // The ring is gone but the job still runs: the next one waits and says so.
    okOn(page, SmartMapping::MappingState);
    EXPECT_EQ(page->messageText(), "A job is running, please wait");
    EXPECT_EQ(g_qround_bar, nullptr);
}

TEST_F(SmartMappingTest, NothingStartsWhileTheSendingCardIsNotRunning) {
    SmartMapping* page = openPage();
    ASSERT_NE(page, nullptr);
    // Only the link-check step is moved back; the register state and power-up step stay finished.
    fpga.link_check_step[0] = 3;  // still bringing the video link up
    for (int action : {SmartMapping::Send, SmartMapping::Confirm, SmartMapping::MappingState}) {
        SCOPED_TRACE(action);
        okOn(page, action);
        EXPECT_EQ(page->messageText(), "The sending card is not ready");
        EXPECT_FALSE(fpga.job_active());
        EXPECT_EQ(g_qround_bar, nullptr);
    }
    // Bit 7 of card 0's first register stays clear: none of the three refused actions changed it.
    // The next test sees it set once the mapping-enable job runs.
    EXPECT_FALSE(fpga.MCU_REG_func[0][0] & 0x80);
}

TEST_F(SmartMappingTest, MappingStateFlipsTheCardsModeAndLoadSaysWhenNothingIsStored) {
    SmartMapping* page = openPage();
    ASSERT_NE(page, nullptr);
    okOn(page, SmartMapping::MappingState);
    managerCycle();
    EXPECT_EQ(runningKind(), fpga_manage::kJobMappingEnable);
    // After the mapping-enable job, byte 16 of the send parameters is 9 and bit 7 of card 0's
    // first register is set.
    EXPECT_EQ(g_send_para[16], 9);
    EXPECT_TRUE(fpga.MCU_REG_func[0][0] & 0x80);

    // The manager is reset and marked running, and progress 100 removes the ring, so Load is tried
    // with no job and no ring left.
    fpga.resetState();
    running();
    std::thread([] { emit SmartMappingProgress::instance()->sig_qround_bar_update(100); }).join();
    ASSERT_TRUE(runUntil([] { return g_qround_bar == nullptr; }));

    okOn(page, SmartMapping::Load);
    EXPECT_EQ(page->messageText(), "No mapping package to load");
    // busy() is 0: no recovery load began.
    EXPECT_EQ(fpga.recoveryJob().busy(), 0);
}

// Load replays the stored package (or, without one, a stick's) through the
// recovery's load job.
TEST_F(SmartMappingTest, LoadStartsTheRecoveryLoadOfTheStoredPackage) {
    struct Case {
        const char* file;
        const char* says;
    } cases[] = {
        {"/mnt/usb1/R9.KEL", "No mapping package to load"},
        {"/mnt/usb1/stickmap", "Loading: stickmap"},
        {"/data/smartmapping/stored", "Loading: stored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(root.writeFile(c.file, QByteArray("package")));
        SmartMapping* page = openPage();
        ASSERT_NE(page, nullptr);
        okOn(page, SmartMapping::Load);
        EXPECT_EQ(page->messageText(), c.says);
        // busy() is 2 when a load began and 0 when Load was refused.
        EXPECT_EQ(fpga.recoveryJob().busy(), QString(c.says).startsWith("Loading") ? 2 : 0);
        // The recovery job and manager are cleared and Back leaves the page, so the next openPage
        // starts again from the settings menu.
        fpga.recoveryJob().forget();
        fpga.resetState();
        running();
        press(PanelKey::Back);
    }
}

TEST_F(SmartMappingTest, BackReturnsToTheSettingsMenuAndModeClosesItToo) {
    openPage();
    press(PanelKey::Back);
    EXPECT_EQ(int(g_page_focus), PageId::Option);
    EXPECT_EQ(g_smartmapping, nullptr);
    press(PanelKey::Ok);
    ASSERT_NE(g_smartmapping, nullptr);

    Pages::registerFactory(PageId::CustomMode, [](QWidget* parent) {
        return new StandInPage(PageId::CustomMode, parent);
    });
    press(PanelKey::Mode);
    EXPECT_EQ(g_smartmapping, nullptr);
    EXPECT_EQ(Pages::open(PageId::Option), nullptr);
    EXPECT_EQ(int(g_page_focus), PageId::CustomMode);
}

}  // namespace
