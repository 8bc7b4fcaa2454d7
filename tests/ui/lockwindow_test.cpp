// The home screen: what it shows of the LED screen and of each window, its
// four languages, and how it leaves for the main window.
#include "ui/lockwindow.h"

#include <QKeyEvent>
#include <QPointer>
#include <thread>

#include "tests/ui/panel_fixture.h"
#include "ui/page_ids.h"
#include "ui/pc_keyboard.h"

namespace {
using namespace PanelKey;
namespace M = ImageMap;

// Each test starts on the home page in language 1, with a 1920 x 1080 LED screen, input 1 timed
// 1920 x 1080 at 60 and window 0 showing source 1; the expected texts below are built from these
// values.
class LockWindowTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        // Language 1 gives the English texts the tests compare against, such as "No signal" and
        // "Close".
        g_language = 1;
        g_page_focus = PageId::Home;
        set(M::kLedWidth, 1920);
        set(M::kLedHeight, 1080);
        // Timing of input 1, the input that window 0's source 1 names; "1920x1080@60Hz" is built
        // from its width, height and refresh.
        M::Timing t = M::inputTiming(1);
        set(t.width, 1920);
        set(t.height, 1080);
        set(t.refresh, 60);
        set(M::window(0).source, 1);
    }
    // home is a QPointer, so after a window has deleted itself (as OK does) this deletes null and
    // does nothing.
    void TearDown() override {
        delete home;
        PanelTest::TearDown();
    }
    // Each call makes a new window, so it reads the image and language as they stand at that
    // moment.
    LockWindow* open() {
        home = new LockWindow();
        home->show();
        return home;
    }
    QPointer<LockWindow> home;
};

// Language 5 has no text of its own in the table and shows the English one, like language 1.
TEST_F(LockWindowTest, LedSizeInEveryLanguage) {
    const std::pair<uint8_t, const char*> cases[] = {
        {0, "LED屏:1920 x 1080"}, {1, "LED size:1920 x 1080"}, {2, "Размер LED:1920 x 1080"},
        {3, "Led:1920 x 1080"},   {5, "LED size:1920 x 1080"},
    };
    for (const auto& [language, text] : cases) {
        g_language = language;
        // The old window is deleted so the new one is built in the language just set; on the first
        // pass home is null.
        delete home;
        EXPECT_EQ(open()->ledSizeText(), QString::fromUtf8(text)) << int(language);
    }
}

// Window 1 is enabled on HDMI2, whose timing was never set, so it shows "No signal"; window 2 is
// never enabled and shows "Close"; bit 0 of window 3's low flags shows "Black".
TEST_F(LockWindowTest, WindowLinesShowSourceTimingBlackAndFreeze) {
    set(M::window(1).enable, 1);
    set(M::window(1).source, 2);  // HDMI2 without a signal
    set(M::window(3).enable, 1);
    set(M::window(3).source, 1);
    set(M::window(3).flagsLow, 0x01);  // this window black
    open();
    EXPECT_EQ(home->windowName(0), "HDMI1");
    EXPECT_EQ(home->windowStatus(0), "1920x1080@60Hz");
    EXPECT_EQ(home->windowStatus(1), "No signal");
    EXPECT_EQ(home->windowStatus(2), "Close");
    EXPECT_EQ(home->windowStatus(3), "Black");
    EXPECT_FALSE(home->windowFrozen(0));

    set(M::inputTiming(1).refresh, 0);
    set(M::kScreenState, 2);
    // image_init reads the image again: refresh 0 makes input 1 count as having no signal, and
    // screen state 2 freezes every enabled window.
    home->image_init();
    EXPECT_EQ(home->windowStatus(0), "No signal");
    EXPECT_TRUE(home->windowFrozen(0));
    EXPECT_TRUE(home->windowFrozen(1));
    EXPECT_FALSE(home->windowFrozen(2));  // closed windows show nothing more

    set(M::kScreenState, 1);
    // Screen state 1 shows "Black" on window 0 even though its input still has no signal.
    home->image_init();
    EXPECT_EQ(home->windowStatus(0), "Black");
}

// Window 0 is drawn from its source whatever its enable word holds.
TEST_F(LockWindowTest, WindowOneIsDrawnEvenWhenItsEnableWordIsZero) {
    set(M::window(0).enable, 0);
    open();
    EXPECT_EQ(home->windowName(0), "HDMI1");
}

TEST_F(LockWindowTest, ACropShowsItsNumberAndSize) {
    // Window 0 takes crop entry 5 as its source (bit 15 with index 5); the size comes from the
    // crop's width and height, while the refresh of 60 comes from input 1.
    M::CropEntry c = M::crop(5);
    set(c.word0, 0x8000 | (1 << 8) | 1);  // crop 2 of HDMI1
    set(c.width, 640);
    set(c.height, 480);
    set(M::window(0).source, 0x8000 | 5);
    open();
    EXPECT_EQ(home->windowName(0), "HDMI1_Crop2");
    EXPECT_EQ(home->windowStatus(0), "640x480@60Hz");
}

// The write and test_signal happen on another thread, joined at once; the name changes only once
// the event loop has run, so runUntil polls for it. Source 0 is named "DVI".
TEST_F(LockWindowTest, AChangeFromALinkShowsAfterTheSync) {
    open();
    std::thread([this] {
        set(M::window(0).source, 0);
        ram.test_signal(1);
    }).join();
    EXPECT_TRUE(runUntil([&] { return home->windowName(0) == "DVI"; }));
}

// OK sets the focus to Main at once, but the home window is deleted later, so runUntil waits for
// the QPointer to clear.
TEST_F(LockWindowTest, OkLeavesForTheMainWindow) {
    open();
    press(Ok);
    EXPECT_EQ(g_page_focus, PageId::Main);
    EXPECT_TRUE(runUntil([&] { return home.isNull(); }));
}

// Each PC key maps to one panel key; Key_A maps to 0, which is no panel key at all.
TEST_F(LockWindowTest, PcKeysBecomePanelKeys) {
    const std::pair<int, int> map[] = {
        {Qt::Key_Left, Left},   {Qt::Key_Right, Right}, {Qt::Key_Return, Ok}, {Qt::Key_Enter, Ok},
        {Qt::Key_Escape, Back}, {Qt::Key_M, Mode},      {Qt::Key_A, 0},
    };
    for (const auto& [pc, panel] : map) EXPECT_EQ(PcKeyboard::panelKeyFor(pc), panel) << pc;

    // A Return key release, sent to the window through the application-wide filter, acts as OK and
    // leaves for Main.
    PcKeyboard filter;
    qApp->installEventFilter(&filter);
    open();
    QKeyEvent enter(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(home, &enter);
    // Removed before the filter, a stack object, goes out of scope.
    qApp->removeEventFilter(&filter);
    EXPECT_EQ(g_page_focus, PageId::Main);
}

}  // namespace
