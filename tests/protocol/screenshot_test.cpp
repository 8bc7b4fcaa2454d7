#include "protocol/screenshot.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <thread>

#include "core/atomic_file.h"
#include "core/global.h"
#include "tests/protocol/request.h"
#include "tests/support/test_root.h"

namespace {

// A read of the screenshot header with a (headless) GUI running.
class ScreenshotTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "screenshot_test";
        static char* argv[] = {name, nullptr};
        static QGuiApplication app(argc, argv);
        // Something on the panel to grab: the offscreen screen shows windows only.
        static Panel panel;
        panel.setFlags(Qt::FramelessWindowHint);
        panel.setGeometry(QGuiApplication::primaryScreen()->geometry());
        panel.show();
        app.processEvents();
    }

    class Panel : public QRasterWindow {
    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter(this).fillRect(QRect(0, 0, width(), height()), Qt::blue);
        }
    };

    static std::vector<uint8_t> readHeader() {
        Request r = Request::local(0x61);
        r.block(0x800000, 16);
        EXPECT_EQ(r.send(), 17);
        return r.data(16);
    }
    static uint32_t reportedLength(const std::vector<uint8_t>& h) {
        return h[12] | h[13] << 8 | h[14] << 16 | static_cast<uint32_t>(h[15]) << 24;
    }
    // The PNG as the PC tool reads it from the transfer buffer.
    static QImage transferred(uint32_t length) {
        return QImage::fromData(fileBuf_tarvo + 2, static_cast<int>(length), "PNG");
    }

    TestRoot root;
};

// The tool reads the header (both marker bytes, the length), then the
// picture: one picture per header read, held in memory. Polling the panel
// writes nothing to the flash.
TEST_F(ScreenshotTest, GrabOnTheGuiThreadOncePerRequestInMemory) {
    int writes = 0;
    AtomicFile::setFaultInjector([&writes](const QString&, AtomicFile::Step step) {
        if (step == AtomicFile::Step::Write) ++writes;
        return 0;
    });
    const uint32_t before = Screenshot::taken();
    uint32_t length = reportedLength(readHeader());
    ASSERT_GT(length, 0u);
    EXPECT_FALSE(transferred(length).isNull());
    EXPECT_EQ(Screenshot::taken() - before, 1u);
    Request r = Request::local(0x61);
    r.block(0x800000, 2);
    EXPECT_EQ(r.send(), 3);
    EXPECT_EQ(Screenshot::taken() - before, 2u);
    AtomicFile::setFaultInjector(nullptr);
    EXPECT_EQ(writes, 0);
    EXPECT_FALSE(QFile::exists(root.path("/123.png")));
}

TEST_F(ScreenshotTest, GrabFromALinkThread) {
    std::vector<uint8_t> header;
    QEventLoop loop;
    std::thread link([&] {
        header = readHeader();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();  // the GUI thread serves the grab meanwhile
    link.join();
    uint32_t length = reportedLength(header);
    ASSERT_GT(length, 0u);
    EXPECT_FALSE(transferred(length).isNull());
}

}  // namespace
