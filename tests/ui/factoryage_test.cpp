// The ageing log and its page: a week of samples at most, how far the
// error counter moved between samples, sixteen lines a page.
#include "ui/factoryage.h"

#include "core/global.h"
#include "tests/ui/settings_page_fixture.h"
#include "ui/ageing_log.h"
#include "ui/mainwindow.h"

namespace {

class FactoryAgeTest : public SettingsPageTest {
protected:
    void SetUp() override {
        SettingsPageTest::SetUp();
        // The log is shared state, so it is emptied before and after each test and no test sees
        // lines another one left.
        AgeingLog::clear();
    }
    void TearDown() override {
        AgeingLog::clear();
        SettingsPageTest::TearDown();
    }
    // Adds n samples 180 s apart from a fixed start, each with its index as the counter: sample 5
    // lands 900 s after the start, which is why the first line left after the trim reads 09:15
    // with counter 5.
    static void samples(int n, uint8_t status = 0x1F) {
        const QDateTime start(QDate(2026, 12, 13), QTime(9, 0));
        for (int i = 0; i < n; ++i)
            AgeingLog::addSample(status, 0x42, static_cast<uint8_t>(i), start.addSecs(180 * i));
    }
};

TEST_F(FactoryAgeTest, CountersSortTheCounterStepsWrappingAt256) {
    // Each step is (next - previous) mod 256, so 255 to 3 is 4 and 54 to 0 is 202; the expected
    // buckets count a step of 0 nowhere, 1 and 2 under diff3, 3 and 4 under diff5, 10 under diff20
    // and 20 or more under diffmore.
    const uint8_t counter[] = {250, 250, 252, 255, 3, 13, 33, 34, 54, 0};
    // steps:                    0    2    3    4   10   20   1    20   202
    for (uint8_t c : counter) AgeingLog::addSample(0, 0, c, QDateTime::currentDateTime());
    AgeingLog::Counters expected;
    expected.diff3 = 2;  // 2, 1
    expected.diff5 = 2;  // 3, 4
    expected.diff10 = 0;
    expected.diff20 = 1;    // 10
    expected.diffmore = 3;  // 20, 20, 202
    EXPECT_EQ(AgeingLog::counters(), expected);
    // The newest line goes last and starts with the sample's month and day.
    EXPECT_TRUE(factoryage_log.last().startsWith(QDateTime::currentDateTime().toString("MM-dd")));
}

TEST_F(FactoryAgeTest, TheLogKeepsAWeek) {
    // Five more samples than the log holds: the oldest go first, so sample 5 becomes the first
    // line.
    samples(AgeingLog::kMaxLines + 5);
    ASSERT_EQ(factoryage_log.size(), AgeingLog::kMaxLines);
    // The oldest five went.
    EXPECT_EQ(factoryage_log.first(), "12-13 09:15  42  1F  5");
}

TEST_F(FactoryAgeTest, PageShowsSixteenLinesAPageAndTheLinkState) {
    auto* page = openFrom<factoryage>(PageId::AdvancedOption, PageId::FactoryAge);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(labelText(page, "label_log"), "Ageing...");
    samples(40, 0x05);  // DDR0 and DE good
    page->update_agelog();
    // 40 lines at 16 a page make 3 pages, the last holding 8, as the end of the test checks.
    EXPECT_EQ(page->logPageCount(), 3);
    EXPECT_EQ(page->shownLines().size(), 16);
    EXPECT_EQ(page->shownLines().first(), "12-13 09:00  42  05  0");
    EXPECT_EQ(page->statusText(0), "<font color = #00FF00 >DDR0</font>");
    EXPECT_EQ(page->statusText(1), "<font color = #FF0000 >DDR1</font>");
    EXPECT_EQ(page->statusText(2), "<font color = #00FF00 >DE</font>");
    struct Step {
        const char* keys;
        int focus;
        int logPage;
    };
    // Each row's keys are typed after those of the rows before; OK on the previous button from
    // page 0 wraps to the last page, and OK on the next button from page 2 wraps to page 0.
    const Step steps[] = {{"", factoryage::PrevButton, 0},
                          {"O", factoryage::PrevButton, 2},
                          {"RO", factoryage::NextButton, 0},
                          {"OO", factoryage::NextButton, 2}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.keys);
        keys(s.keys);
        EXPECT_EQ(page->focusIndex(), s.focus);
        EXPECT_EQ(page->logPage(), s.logPage);
    }
    EXPECT_EQ(page->shownLines().size(), 8);
    keys("B");
    EXPECT_EQ(int(g_page_focus), PageId::AdvancedOption);
}

// The sampler the 180 s duty runs: one line per sample while the sending
// card runs and no PC command is being served; the open page follows.
TEST_F(FactoryAgeTest, SamplerTakesALineWhenTheCardIsReady) {
    auto* main = new MainWindow();
    g_mainwindow = main;
    auto* page = openFrom<factoryage>(PageId::AdvancedOption, PageId::FactoryAge);
    main->getagelog();
    ASSERT_EQ(factoryage_log.size(), 1);
    EXPECT_TRUE(factoryage_log.first().startsWith(QDateTime::currentDateTime().toString("MM-dd")));
    EXPECT_EQ(page->shownLines(), factoryage_log);

    // While pc_cmd_valid is set the sampler adds no line; it is cleared at once so the next check
    // tests the card state alone.
    pc_cmd_valid = 1;
    main->getagelog();
    pc_cmd_valid = 0;
    EXPECT_EQ(factoryage_log.size(), 1);

    fpga.MCU_REG_func[0][fpga_manage::kRegState] = 0;  // not running
    main->getagelog();
    EXPECT_EQ(factoryage_log.size(), 1);
    // The global is cleared so no later test reaches this window through it.
    g_mainwindow = nullptr;
}

}  // namespace
