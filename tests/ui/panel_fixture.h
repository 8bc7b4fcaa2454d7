#pragma once
#include <QApplication>
#include <QElapsedTimer>
#include <functional>

#include "core/syncupdate.h"
#include "core/timed_duties.h"
#include "tests/protocol/protocol_fixture.h"
#include "ui/lcd_touch.h"
#include "ui/page_refresh.h"
#include "ui/panel_keys.h"

// The panel under Qt's offscreen platform over a fresh parameter image.
// Keys go where the device sends them: to the page on screen.
class PanelTest : public ProtocolTest {
protected:
    static void SetUpTestSuite() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "panel_test";
        static char* argv[] = {name, nullptr};
        static QApplication app(argc, argv);
        TimedDuties::start();
        installPageRefresh();
    }
    void SetUp() override {
        ProtocolTest::SetUp();
        // As start-up does: a change signalled by any thread refreshes the
        // page on screen in this one.
        QObject::connect(&ram, &KelRamPara::sig_update_para, SyncUpdate::pInstance(),
                         &SyncUpdate::para_sync, Qt::QueuedConnection);
    }
    static void press(int key) { lcd_touch::deliverKey(key); }
    static void press(std::initializer_list<int> keys) {
        for (int k : keys) press(k);
    }
    static bool runUntil(const std::function<bool()>& done, int ms = 3000) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        return done();
    }
    static void settle() { QCoreApplication::processEvents(); }
    static void sync(int code = 1) { SyncUpdate::pInstance()->para_sync(code); }
};
