// The start-up window is the page on screen until the home screen exists:
// it installs its own refresh and update-state hooks, so these cases fail
// when the window is not wired to the product's signals.
#include "ui/startup_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <functional>
#include <thread>

#include "core/syncupdate.h"
#include "core/timed_duties.h"
#include "tests/protocol/protocol_fixture.h"

namespace {

class StartupWindowTest : public ProtocolTest {
protected:
    static void SetUpTestSuite() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "startup_window_test";
        static char* argv[] = {name, nullptr};
        static QApplication app(argc, argv);
        TimedDuties::start();
    }
    void SetUp() override {
        ProtocolTest::SetUp();
        g_page_focus = 0;
        set(ImageMap::kLedWidth, 1920);
        set(ImageMap::kLedHeight, 1080);
        window = std::make_unique<StartupWindow>("sim");
    }
    void TearDown() override {
        window.reset();
        ProtocolTest::TearDown();
    }
    // A local register written by a link thread, as the TCP link does.
    static void writeRegisterFromALink(uint8_t reg, uint8_t value) {
        std::thread([=] {
            Request r = Request::local(0xA0);
            r.u8(reg).u8(0xFF).u8(0).u8(value);
            r.send();
        }).join();
    }
    static bool runUntil(const std::function<bool()>& done, int ms = 2000) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        return done();
    }
    bool shows(const QString& text) const { return window->statusText().contains(text); }

    std::unique_ptr<StartupWindow> window;
};

TEST_F(StartupWindowTest, ShowsTheUpdateStateOfRegisters9And10) {
    ASSERT_FALSE(shows("Updating"));
    writeRegisterFromALink(9, 16);
    EXPECT_TRUE(runUntil([&] { return shows("Updating"); }));
    writeRegisterFromALink(10, 0x80);  // bit 7 alone does not count: the update is over
    EXPECT_TRUE(runUntil([&] { return !shows("Updating"); }));
    writeRegisterFromALink(10, 0x01);
    EXPECT_TRUE(runUntil([&] { return shows("Updating"); }));
    writeRegisterFromALink(9, 15);
    EXPECT_TRUE(runUntil([&] { return !shows("Updating"); }));
}

TEST_F(StartupWindowTest, UpdateLineMovesWithTheUpdatePageDuty) {
    G_timeTicks.hold(0);
    writeRegisterFromALink(9, 16);
    ASSERT_TRUE(runUntil([&] { return shows("Updating .."); }));
    G_timeTicks.advance(100);  // a second later: one more dot
    EXPECT_TRUE(runUntil([&] { return shows("Updating ..."); }));
    writeRegisterFromALink(9, 0);
}

TEST_F(StartupWindowTest, ParaSyncRefreshesItWhileItIsThePageOnScreen) {
    ASSERT_TRUE(shows("1920 × 1080"));
    set(ImageMap::kLedWidth, 3840);
    g_page_focus = 5;  // another page is shown: not this one's refresh
    SyncUpdate::pInstance()->para_sync(1);
    EXPECT_TRUE(shows("1920 × 1080"));
    g_page_focus = 0;
    SyncUpdate::pInstance()->para_sync(1);
    EXPECT_TRUE(shows("3840 × 1080")) << window->statusText().toStdString();
}

}  // namespace
