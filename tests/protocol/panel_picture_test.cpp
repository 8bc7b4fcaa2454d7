// The panel drawn by the application itself: its windows stacked as the
// framebuffer stacks them, and the PC tool's screenshot of it on Qt's
// offscreen platform, whose screen is larger than the panel.
#include "protocol/panel_picture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QImage>
#include <QScreen>
#include <QWidget>
#include <functional>
#include <memory>
#include <thread>

#include "core/global.h"
#include "protocol/screenshot.h"
#include "tests/protocol/request.h"
#include "tests/support/test_root.h"

namespace {

constexpr QRgb kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kBlack = 0xFF000000;

class PanelPictureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "panel_picture_test";
        static char* argv[] = {name, nullptr};
        static QApplication app(argc, argv);
    }

    // A borderless plain-coloured window at (x, y) of the screen.
    template <class Window = QWidget>
    static std::unique_ptr<Window> window(QRgb colour, int x, int y, int w, int h,
                                          QWidget* parent = nullptr) {
        auto win = std::make_unique<Window>(parent);
        win->setWindowFlags(win->windowFlags() | Qt::Window | Qt::FramelessWindowHint);
        win->setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(colour));
        win->setPalette(palette);
        win->setGeometry(x, y, w, h);
        return win;
    }

    TestRoot root;
};

// The main window away from the screen's corner, and two windows above it
// that overlap: what is on top follows the last show or raise.
TEST_F(PanelPictureTest, WindowsStackAsShownAndRaised) {
    const int x0 = 40, y0 = 30;  // the panel's corner on the larger screen
    auto main = window(kRed, x0, y0, 320, 240);
    auto first = window<QDialog>(kGreen, x0 + 20, y0 + 20, 100, 80, main.get());
    auto second = window<QDialog>(kBlue, x0 + 60, y0 + 50, 100, 80, main.get());
    const QPoint onMain(300, 200), onFirstOnly(30, 30), overlap(80, 60), onSecondOnly(150, 120);
    struct Step {
        const char* what;
        std::function<void()> act;
        QRgb main, firstOnly, overlap, secondOnly;
    } steps[] = {
        {"nothing shown", [] {}, kBlack, kBlack, kBlack, kBlack},
        {"main window", [&] { main->show(); }, kRed, kRed, kRed, kRed},
        {"first dialog", [&] { first->show(); }, kRed, kGreen, kGreen, kRed},
        {"second dialog on top", [&] { second->show(); }, kRed, kGreen, kBlue, kBlue},
        {"first raised", [&] { first->raise(); }, kRed, kGreen, kGreen, kBlue},
        {"second hidden", [&] { second->hide(); }, kRed, kGreen, kGreen, kRed},
        {"second shown again: on top", [&] { second->show(); }, kRed, kGreen, kBlue, kBlue},
        {"main raised over both", [&] { main->raise(); }, kRed, kRed, kRed, kRed},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        QApplication::processEvents();
        const QImage panel = PanelPicture::render();
        ASSERT_EQ(panel.size(), QSize(320, 240));
        EXPECT_EQ(panel.pixel(onMain), s.main);
        EXPECT_EQ(panel.pixel(onFirstOnly), s.firstOnly);
        EXPECT_EQ(panel.pixel(overlap), s.overlap);
        EXPECT_EQ(panel.pixel(onSecondOnly), s.secondOnly);
    }
}

// The PC tool reads the screenshot area from a link thread; the panel is
// drawn in the GUI thread meanwhile, though the offscreen screen is larger
// than the panel and has no picture of its own.
TEST_F(PanelPictureTest, ToolReadsThePanelFromALinkThread) {
    ASSERT_GT(QGuiApplication::primaryScreen()->geometry().width(), 320);
    auto main = window(kRed, 0, 0, 320, 240);
    auto notice = window<QDialog>(kBlue, 80, 60, 160, 120, main.get());
    main->show();
    notice->show();
    QApplication::processEvents();

    std::vector<uint8_t> header;
    QEventLoop loop;
    std::thread link([&] {
        Request r = Request::local(0x61);
        r.block(0x800000, 16);
        EXPECT_EQ(r.send(), 17);
        header = r.data(16);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();  // the GUI thread draws the panel meanwhile
    link.join();
    ASSERT_EQ(header.size(), 16u);
    EXPECT_EQ(header[2] | header[3] << 8, 320);
    EXPECT_EQ(header[4] | header[5] << 8, 240);
    const uint32_t length =
        header[12] | header[13] << 8 | header[14] << 16 | static_cast<uint32_t>(header[15]) << 24;
    ASSERT_GT(length, 0u);
    EXPECT_EQ(Screenshot::length(), length);
    const QImage shot = QImage::fromData(fileBuf_tarvo + 2, static_cast<int>(length), "PNG");
    ASSERT_EQ(shot.size(), QSize(320, 240));
    EXPECT_EQ(shot.pixel(10, 10), kRed);
    EXPECT_EQ(shot.pixel(160, 120), kBlue);
}

}  // namespace
