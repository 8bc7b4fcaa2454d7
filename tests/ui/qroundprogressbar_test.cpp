// The progress ring's range and value rules, and the process-wide ring that
// jobs report to: shown, advanced, closed at 100 and never reached after.
#include "ui/qroundprogressbar.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPointer>
#include <memory>

#include "tests/ui/panel_keys_driver.h"
#include "ui/ui_globals.h"

namespace {

// The ring is process-wide through g_qround_bar. TearDown removes it before the page goes, and
// settle() carries out the deferred deletes, so each test starts with no ring.
class RoundBarTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { panel_test::ensureApplication(); }
    void TearDown() override {
        del_qround_bar();
        page.reset();
        panel_test::settle();
    }
    // The page is held by unique_ptr, so a test can destroy it mid-test by calling reset(), as at
    // 569.
    std::unique_ptr<QDialog> page = std::make_unique<QDialog>();
};

struct RangeCase {
    const char* what;
    double from, to;  // setRange
    double value;     // setValue after the range
    // The expected minimum, maximum and stored value after setRange then setValue.
    double min, max, stored;
};

TEST_F(RoundBarTest, RangeAndValue) {
    // For example, 150 in 0..100 stores 100, and the bounds 100, 0 are swapped to 0..100, where 40
    // is kept.
    const RangeCase cases[] = {
        {"above the maximum stores the maximum", 0, 100, 150, 0, 100, 100},
        {"below the minimum stores the minimum", 0, 100, -5, 0, 100, 0},
        {"bounds given the wrong way round", 100, 0, 40, 0, 100, 40},
        {"a value inside a narrow range", 20, 30, 25, 20, 30, 25},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        QRoundProgressBar bar;
        bar.setRange(c.from, c.to);
        bar.setValue(c.value);
        EXPECT_EQ(bar.minimum(), c.min);
        EXPECT_EQ(bar.maximum(), c.max);
        EXPECT_EQ(bar.value(), c.stored);
    }
}

// The value 80 is clamped to 50 when the range narrows to 0..50. A minimum of 60 above the maximum
// of 50 swaps the bounds to 50..60, and 50 is still inside them.
TEST_F(RoundBarTest, NarrowingTheRangeClampsTheValue) {
    QRoundProgressBar bar;
    bar.setValue(80);
    bar.setRange(0, 50);
    EXPECT_EQ(bar.value(), 50);
    bar.setMinimum(60);  // above the maximum: the two swap
    EXPECT_EQ(bar.minimum(), 50);
    EXPECT_EQ(bar.maximum(), 60);
    EXPECT_EQ(bar.value(), 50);
}

TEST_F(RoundBarTest, NegativeDecimalsAreIgnored) {
    QRoundProgressBar bar;
    bar.setDecimals(2);
    bar.setDecimals(-1);
    EXPECT_EQ(bar.decimals(), 2);
}

TEST_F(RoundBarTest, CreatedRingIsShownOnThePageAtZero) {
    page->show();
    create_qround_bar(page.get());
    ASSERT_NE(g_qround_bar, nullptr);
    EXPECT_EQ(g_qround_bar->parentWidget(), page.get());
    EXPECT_EQ(g_qround_bar->geometry(), QRect(120, 70, 100, 100));
    EXPECT_EQ(g_qround_bar->value(), 0);
    EXPECT_TRUE(g_qround_bar->isVisible());
    EXPECT_EQ(g_qround_bar->barStyle(), QRoundProgressBar::StyleDonut);
}

// The QPointer shows when the widget itself is gone. At 100, g_qround_bar is cleared at once, but
// the widget is deleted only once settle() runs the deferred deletes.
TEST_F(RoundBarTest, ProgressAdvancesThenAHundredClosesTheRing) {
    page->show();
    create_qround_bar(page.get());
    QPointer<QRoundProgressBar> ring = g_qround_bar;
    QRoundBarSync::instance()->para_sync(50);
    EXPECT_EQ(ring->value(), 50);
    QRoundBarSync::instance()->para_sync(99);
    ASSERT_EQ(g_qround_bar, ring.data());
    EXPECT_EQ(ring->value(), 99);
    QRoundBarSync::instance()->para_sync(100);
    EXPECT_EQ(g_qround_bar, nullptr);
    panel_test::settle();
    EXPECT_TRUE(ring.isNull());
    QRoundBarSync::instance()->para_sync(50);  // a late report shows nothing
    EXPECT_EQ(g_qround_bar, nullptr);
}

// Deleting the page takes its child ring with it, and g_qround_bar is null at once, so a later
// report finds no ring.
TEST_F(RoundBarTest, ARingLeftWithItsPageIsForgotten) {
    page->show();
    create_qround_bar(page.get());
    page.reset();  // Back while the job still runs
    EXPECT_EQ(g_qround_bar, nullptr);
    QRoundBarSync::instance()->para_sync(60);
    EXPECT_EQ(g_qround_bar, nullptr);
}

// A second create deletes the first ring later and leaves exactly one ring on the page.
TEST_F(RoundBarTest, ASecondRingReplacesTheFirst) {
    page->show();
    create_qround_bar(page.get());
    QPointer<QRoundProgressBar> first = g_qround_bar;
    create_qround_bar(page.get());
    panel_test::settle();
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(g_qround_bar, nullptr);
    EXPECT_EQ(page->findChildren<QRoundProgressBar*>().size(), 1);
}

}  // namespace
