/*
 * Checks the timed duties of TimedDuties: the delayed reboot, the ageing sample, and the
 * update-page and notice hooks. The fixture makes one QCoreApplication for the whole suite and
 * starts TimedDuties once, so the timers live in this thread's event loop. Tests either freeze
 * G_timeTicks with hold, step it with advance and call runDue by hand, or pump the event loop with
 * runUntil and runFor and let the timers fire. A reboot shows up as a "reboot" entry in the
 * simulated board's shell log.
 */
#include "core/timed_duties.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <functional>
#include <thread>

#include "core/global.h"
#include "core/update_indication.h"
#include "tests/support/test_root.h"

namespace {

// The duties' timers need an event loop: this thread's, as the GUI thread's.
class TimedDutiesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // These are static because QCoreApplication keeps argc and argv by reference for as long
        // as it lives.
        static int argc = 1;
        static char name[] = "timed_duties_test";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
        // Started only after the application exists, so its timers belong to this thread's event
        // loop.
        TimedDuties::start();
    }
    void SetUp() override {
        g_app_reset_flag = 0;
        g_update_flag = 0;
        g_tip_flag = 0;
    }
    void TearDown() override {
        G_timeTicks.run();
        g_app_reset_flag = 0;
        g_update_flag = 0;
        g_tip_flag = 0;
        TimedDuties::setUpdatePage(nullptr);
        TimedDuties::setTipTimeout(nullptr);
        TimedDuties::setAgeing(nullptr);
        // Runs whatever is still due while the hooks are already null, so nothing reaches a
        // finished test's lambdas.
        TimedDuties::runDue();
    }
    // Runs the event loop until `done` or `ms` pass.
    static bool runUntil(const std::function<bool()>& done, int ms) {
        QElapsedTimer t;
        t.start();
        // Waits at most 10 ms for events on each pass, so the condition and the deadline are
        // checked often without spinning.
        while (!done() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        return done();
    }
    static void runFor(int ms) {
        runUntil([] { return false; }, ms);
    }
    bool rebooted() {
        auto log = root.board().shellLog();
        return std::find(log.begin(), log.end(), "reboot") != log.end();
    }
    TestRoot root;
};

TEST_F(TimedDutiesTest, WrapDoesNotStallTheRebootDelayOrTheAgeingInterval) {
    int samples = 0;
    TimedDuties::setAgeing([&] { ++samples; });
    for (uint32_t start : {1000u, 0xFFFFFFFFu - 100, 0xFFFFFFFFu - 17000}) {
        SCOPED_TRACE(start);
        root.board().clearShellLog();
        samples = 0;
        G_timeTicks.hold(start);
        G_factoryage_ticks = start;
        TimedDuties::requestReboot();
        // A tick is lost where the count wraps (the elapsed-time rule).
        uint32_t wrapLoss = start > 0xFFFFFFFFu - TimedDuties::kRebootDelayTicks ? 1 : 0;
        // One tick short of the delay, so nothing is due yet.
        G_timeTicks.advance(TimedDuties::kRebootDelayTicks - 1 + wrapLoss);
        TimedDuties::runDue();
        EXPECT_FALSE(rebooted());
        G_timeTicks.advance(1);
        TimedDuties::runDue();
        EXPECT_TRUE(rebooted());
        EXPECT_EQ(g_app_reset_flag, 0);

        // Started again from the same tick, this time for the ageing interval, which is measured
        // from G_factoryage_ticks.
        G_timeTicks.hold(start);
        wrapLoss = start > 0xFFFFFFFFu - TimedDuties::kAgeingIntervalTicks ? 1 : 0;
        G_timeTicks.advance(TimedDuties::kAgeingIntervalTicks - 1 + wrapLoss);
        TimedDuties::runDue();
        EXPECT_EQ(samples, 0);
        G_timeTicks.advance(1);
        TimedDuties::runDue();
        EXPECT_EQ(samples, 1);
        EXPECT_EQ(G_factoryage_ticks, G_timeTicks.load());  // the next interval starts now
    }
}

TEST_F(TimedDutiesTest, RebootComesFromItsTimerThreeSecondsLater) {
    QElapsedTimer t;
    t.start();
    std::thread([] { TimedDuties::requestReboot(); }).join();  // as a protocol thread does
    ASSERT_TRUE(runUntil([&] { return rebooted(); }, 6000));
    EXPECT_GE(t.elapsed(), 2900);
    EXPECT_EQ(root.board().shellLog().size(), 1u);  // once
}

// The update page and the notice run every tick while their flag is set,
// in the GUI thread, and stop with the flag.
TEST_F(TimedDutiesTest, PageDutiesRunOnlyWhileTheirFlagIsSet) {
    struct Case {
        const char* name;
        void (*setHook)(std::function<void()>);
        std::function<void()> raise, clear;
    } cases[] = {
        {"update page", TimedDuties::setUpdatePage, [] { UpdateIndication::start(); },
         [] { UpdateIndication::end(); }},
        {"notice", TimedDuties::setTipTimeout,
         [] {
             g_tip_flag = 1;
             TimedDuties::armTip();
         },
         [] { g_tip_flag = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        bool inGuiThread = true;
        c.setHook([&] {
            ++calls;
            inGuiThread = inGuiThread && QThread::currentThread() == qApp->thread();
        });
        runFor(50);
        EXPECT_EQ(calls, 0);
        std::thread(c.raise).join();
        EXPECT_TRUE(runUntil([&] { return calls >= 3; }, 2000));
        EXPECT_TRUE(inGuiThread);
        c.clear();
        // Lets a tick that is already queued run out before the count is frozen and then watched
        // for 100 ms.
        runFor(30);
        int stopped = calls;
        runFor(100);
        EXPECT_EQ(calls, stopped);
        c.setHook(nullptr);
    }
}

}  // namespace
