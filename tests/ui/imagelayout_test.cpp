// The layout page driven by panel keys: the window ring and what it shows
// of each window record; it writes nothing.
#include "ui/imagelayout.h"

#include <thread>

#include "tests/ui/layout_page_fixture.h"

namespace {

namespace M = ImageMap;
// Short names for the keys in the step tables.
constexpr int L = PanelKey::Left;
constexpr int R = PanelKey::Right;
constexpr int OK = PanelKey::Ok;

class ImageLayoutTest : public LayoutPageTest {
protected:
    void SetUp() override {
        LayoutPageTest::SetUp();
        // Source 2 gets a 1920x1080 timing at 60; window 0 fills it from source 1 and window 2
        // sits at 100,200 at 640x360 from source 2, while windows 1 and 3 are not set.
        setTiming(2, 1920, 1080, 60);
        window(0, 1, 0, 0, 1920, 1080, 1);
        window(2, 1, 100, 200, 640, 360, 2);
    }
    void window(int w, int enable, int x, int y, int width, int height, int source) {
        // Writes each field of the window's record into the image through set.
        const M::WindowRecord r = M::window(w);
        set(r.enable, enable);
        set(r.x, x);
        set(r.y, y);
        set(r.width, width);
        set(r.height, height);
        set(r.source, source);
    }
    ImageLayout* open() {
        option = openBelow(PageId::Option, PageId::ImageLayout);
        return g_imagelayout;
    }
    StandInPage* option = nullptr;
};

TEST_F(ImageLayoutTest, KeysStepThroughTheFourWindowsAndWriteNothing) {
    ImageLayout* page = open();
    ASSERT_NE(page, nullptr);
    // The image as it was before any key, compared at the end to show nothing was written.
    const ParamImage before = ram.snapshot();
    const struct {
        int key;
        int window;
        const char* state;
        const char* name;
        const char* source;
        const char* x;
        const char* h;
    } steps[] = {
        {R, 1, "Image state:OFF", "Name:Image2", "Source:DVI", "0", "0"},
        {R, 2, "Image state:ON", "Name:Image3", "Source:HDMI2", "100", "360"},
        {OK, 2, "Image state:ON", "Name:Image3", "Source:HDMI2", "100", "360"},
        {R, 3, "Image state:OFF", "Name:Image4", "Source:DVI", "0", "0"},
        {R, 0, "Image state:ON", "Name:Image1", "Source:HDMI1", "0", "1080"},
        {L, 3, "Image state:OFF", "Name:Image4", "Source:DVI", "0", "0"},
    };
    // Right and Left walk the four windows as a ring, 3 wrapping to 0 and 0 to 3; OK changes
    // nothing, and windows never set show OFF, DVI and zeros.
    EXPECT_EQ(page->window(), 0);
    EXPECT_EQ(page->stateText(), "Image state:ON");
    int n = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(::testing::Message() << "step " << n++);
        press(s.key);
        EXPECT_EQ(page->window(), s.window);
        EXPECT_EQ(page->stateText(), s.state);
        EXPECT_EQ(page->nameText(), s.name);
        EXPECT_EQ(page->sourceText(), s.source);
        EXPECT_EQ(page->fieldText(ImageLayout::FieldX), s.x);
        EXPECT_EQ(page->fieldText(ImageLayout::FieldH), s.h);
        EXPECT_EQ(g_page_focus, PageId::ImageLayout);
    }
    EXPECT_EQ(ram.snapshot(), before);
    // No scaler request is left either.
    EXPECT_EQ(ScalerRequest::take(), 0);
    press(PanelKey::Back);
    EXPECT_EQ(g_imagelayout, nullptr);
    EXPECT_EQ(g_page_focus, PageId::Option);
    // Back returns to Option and has it set its texts exactly once.
    EXPECT_EQ(option->redraws, 1);
}

// The dot-by-dot entry follows the "on" bit first and the mode second.
TEST_F(ImageLayoutTest, DotByDotEntryFollowsTheOnBitThenTheMode) {
    // Off gives entry 0 whatever the mode; on, modes 0, 8 and 9 give entries 1, 2 and 3.
    const struct {
        int on;
        int mode;
        int entry;
    } cases[] = {{1, 9, 3}, {0, 9, 0}, {1, 8, 2}, {1, 0, 1}, {0, 8, 0}};
    ImageLayout* page = open();
    press({R, R, R});  // window 4
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.on << "/" << c.mode);
        set(M::window(3).dotByDot, c.on);
        set(M::window(3).dbdMode, c.mode);
        // The page reads the new bits only on a sync.
        sync();
        EXPECT_EQ(page->dotByDotEntry(), c.entry);
    }
    EXPECT_EQ(page->dotByDotText(3), "HD3,HD4 Ver");
}

TEST_F(ImageLayoutTest, MirrorModeLightsItsOwnPictureOnly) {
    set(M::window(0).attribute, 2);
    ImageLayout* page = open();
    const char* expected[] = {":/png/mirror1_off.png", ":/png/mirror2_off.png",
                              ":/png/mirror3_on.png", ":/png/mirror4_off.png"};
    // Attribute 2 on window 0 lights the third picture alone.
    for (int m = 0; m < 4; ++m) EXPECT_EQ(page->mirrorImage(m), expected[m]);
    page->mirror_select(7);  // no such mode: the pictures stay
    for (int m = 0; m < 4; ++m) EXPECT_EQ(page->mirrorImage(m), expected[m]);
}

// A window moved over the control link shows on the next sync.
TEST_F(ImageLayoutTest, WindowMovedElsewhereShowsAfterTheSync) {
    ImageLayout* page = open();
    // The write and its signal come from another thread, as over the control link; the page
    // refreshes while runUntil waits.
    std::thread([&] {
        ram.set(M::window(0).x, 480);
        ram.test_signal(1);
    }).join();
    EXPECT_TRUE(runUntil([&] { return page->fieldText(ImageLayout::FieldX) == "480"; }));
}

TEST_F(ImageLayoutTest, ModeClosesTheMenusBelowToo) {
    Pages::registerFactory(PageId::CustomMode, [](QWidget* parent) {
        return new StandInPage(PageId::CustomMode, parent);
    });
    openStandIn(PageId::AdvancedOption);
    open();
    press(PanelKey::Mode);
    EXPECT_EQ(g_imagelayout, nullptr);
    EXPECT_EQ(Pages::open(PageId::Option), nullptr);
    EXPECT_EQ(Pages::open(PageId::AdvancedOption), nullptr);
    EXPECT_EQ(g_page_focus, PageId::CustomMode);
}

// Dot by dot on in mode 8 on window 0 makes that text show too.
TEST_F(ImageLayoutTest, TextsFitInFourLanguages) {
    set(M::window(0).dotByDot, 1);
    set(M::window(0).dbdMode, 8);
    for (int language = 0; language < 4; ++language) {
        SCOPED_TRACE(language);
        g_language = static_cast<uint8_t>(language);
        ImageLayout* page = open();
        // All four windows are checked, Right moving to the next after each.
        for (int w = 0; w < 4; ++w) {
            EXPECT_EQ(clippedTexts(page), QStringList());
            press(R);
        }
        press(PanelKey::Back);
        delete option;
        flushDeletes();
    }
}

}  // namespace
