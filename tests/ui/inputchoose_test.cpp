// The input selection page driven by panel keys: where the focus goes on
// each level, what OK stores in the window records, where Back returns and
// how a change made by another thread reaches the page.
#include "ui/inputchoose.h"

#include <QDir>
#include <thread>

#include "core/syncupdate.h"
#include "tests/ui/input_page_fixture.h"
#include "ui/panel_keys.h"

namespace {

namespace M = ImageMap;
constexpr int L = PanelKey::Left;
constexpr int R = PanelKey::Right;
constexpr int OK = PanelKey::Ok;
constexpr int BACK = PanelKey::Back;
constexpr int kNoticeOver = 0;  // a step where the notice on screen times out

class InputChooseTest : public InputPageTest {
protected:
    // The main window stand-in opens the page, as its entry does.
    InputChoose* openFromMain() {
        main = openStandIn(PageId::Main);
        g_page_focus = PageId::Main;
        main->openChild(PageId::InputChoose);
        return g_inputchoose;
    }
    // Windows 1-3 shown, window 4 off; HDMI1 with five crops (two DVI crops
    // first, so crop numbers and table entries differ); window 2 shows HDMI2.
    void fiveCropsOnHdmi1() {
        enableWindow(1);
        enableWindow(2);
        setTiming(1, 1920, 1080, 60);
        setTiming(2, 1280, 720, 50);
        addCrop(0, 0, 0, 100, 100);
        addCrop(0, 0, 0, 200, 200);
        for (int k = 1; k <= 5; ++k) addCrop(1, 10 * k, 0, 100 * k, 50 * k);
        set(M::window(1).source, 2);
    }

    StandInPage* main = nullptr;
};

struct Step {
    int key;
    int level;
    int focus;
    int window;    // selected window (0-based)
    int itemPage;  // items page shown
    uint32_t window2Source;
};

TEST_F(InputChooseTest, KeysWalkWindowsSourcesAndItems) {
    fiveCropsOnHdmi1();
    InputChoose* page = openFromMain();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(g_page_focus, PageId::InputChoose);
    EXPECT_EQ(page->listedWindows(), (QVector<int>{0, 1, 2}));
    const uint32_t crop2 = 0x8000 | cropEntry(1, 2);
    ASSERT_EQ(cropEntry(1, 2), 3);

    const Step steps[] = {
        // windows row: three windows, then the two entries 4 and 5
        {R, 0, 1, 1, 0, 2},
        {R, 0, 2, 2, 0, 2},
        {R, 0, 4, 2, 0, 2},
        {R, 0, 5, 2, 0, 2},
        {R, 0, 0, 0, 0, 2},
        {L, 0, 5, 0, 0, 2},
        {L, 0, 4, 0, 0, 2},
        {L, 0, 2, 2, 0, 2},
        {L, 0, 1, 1, 0, 2},
        // window 2 shows HDMI2: the source list opens on it
        {OK, 1, 2, 1, 0, 2},
        {L, 1, 1, 1, 0, 2},
        // HDMI1: the whole source and five crops, three a page
        {OK, 2, 0, 1, 0, 2},
        {R, 2, 1, 1, 0, 2},
        {R, 2, 2, 1, 0, 2},
        {R, 2, 3, 1, 1, 2},
        {R, 2, 4, 1, 1, 2},
        {R, 2, 5, 1, 1, 2},
        {R, 2, 0, 1, 0, 2},
        {L, 2, 5, 1, 1, 2},
        {L, 2, 4, 1, 1, 2},
        {L, 2, 3, 1, 1, 2},
        {L, 2, 2, 1, 0, 2},
        // crop 2 of HDMI1 to window 2: bit 15 and the crop's table entry;
        // the done notice holds the keys until it times out
        {OK, 2, 2, 1, 0, crop2},
        {kNoticeOver, 2, 2, 1, 0, crop2},
        {BACK, 1, 1, 1, 0, crop2},
        {BACK, 0, 1, 1, 0, crop2},
        {L, 0, 0, 0, 0, crop2},
    };
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << "step " << n++);
        if (s.key == kNoticeOver) {
            EXPECT_EQ(noticeShown(), 1);
            noticeTimesOut();
        } else {
            press(s.key);
        }
        EXPECT_EQ(page->level(), s.level);
        EXPECT_EQ(page->uiSelect(), s.focus);
        EXPECT_EQ(page->selectedWindow(), s.window);
        EXPECT_EQ(page->itemPage(), s.itemPage);
        EXPECT_EQ(g_page_focus, PageId::InputChoose);
        EXPECT_EQ(sourceWord(1), s.window2Source);
    }
    EXPECT_EQ(noticeShown(), 0);
    EXPECT_EQ(page->windowText(1), "HDMI1_Crop2");
    EXPECT_EQ(ScalerRequest::take(), 1);

    press(BACK);
    EXPECT_EQ(g_inputchoose, nullptr);
    EXPECT_EQ(g_page_focus, PageId::Main);
    EXPECT_EQ(main->redraws, 1);
}

// A touch reaches what OK on the touched entry does.
TEST_F(InputChooseTest, TouchActsAsOkOnTheTouchedEntry) {
    fiveCropsOnHdmi1();
    InputChoose* page = openFromMain();
    const uint32_t crop1 = 0x8000 | cropEntry(1, 1);
    const struct {
        const char* touched;
        int level;
        int focus;
        int window;
        uint32_t window2Source;
    } touches[] = {
        {"window_2", 1, 2, 1, 2},         // its sources, on HDMI2
        {"Button_source_1", 2, 0, 1, 2},  // HDMI1's items
        {"item_1", 2, 1, 1, crop1},       // crop 1 stored
        {"window_1", 1, 0, 0, crop1},     // window 1 shows DVI
    };
    for (const auto& t : touches) {
        SCOPED_TRACE(t.touched);
        auto* target = page->findChild<QPushButton*>(t.touched);
        ASSERT_NE(target, nullptr);
        target->click();
        if (noticeShown()) noticeTimesOut();
        EXPECT_EQ(page->level(), t.level);
        EXPECT_EQ(page->uiSelect(), t.focus);
        EXPECT_EQ(page->selectedWindow(), t.window);
        EXPECT_EQ(sourceWord(1), t.window2Source);
    }
}

TEST_F(InputChooseTest, OnlyWindowOneEnabledRowIsWindowThenEntries) {
    InputChoose* page = openFromMain();
    ASSERT_EQ(page->listedWindows(), QVector<int>{0});
    const int keys[] = {R, R, R, L, L, L};
    const int focus[] = {4, 5, 0, 5, 4, 0};
    for (int i = 0; i < 6; ++i) {
        press(keys[i]);
        EXPECT_EQ(page->uiSelect(), focus[i]) << "key " << i;
        EXPECT_EQ(page->selectedWindow(), 0);
    }
}

TEST_F(InputChooseTest, SourceListOpensOnTheCropInUseOnlyWhenOnTheFirstPage) {
    fiveCropsOnHdmi1();
    struct Case {
        uint32_t word;  // window 1's source word
        int focus;      // item focused after OK on HDMI1
    } cases[] = {
        {1, 0},                          // the whole source
        {0x8000u | cropEntry(1, 2), 2},  // crop 2: first page
        {0x8000u | cropEntry(1, 4), 0},  // crop 4: second page
        {0x8000u | cropEntry(0, 1), 0},  // a crop of DVI
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        set(M::window(0).source, c.word);
        InputChoose* page = openFromMain();
        press(OK);  // window 1 -> its source
        if (page->selectedSource() != 1) {
            // The window shows DVI: go to HDMI1.
            press(R);
        }
        ASSERT_EQ(page->selectedSource(), 1);
        press(OK);
        EXPECT_EQ(page->level(), InputChoose::Items);
        EXPECT_EQ(page->uiSelect(), c.focus);
        delete main;
        flushDeletes();
    }
}

TEST_F(InputChooseTest, ItemsShowTimingNoSignalAndTheOneInUse) {
    fiveCropsOnHdmi1();
    set(M::window(0).source, 0x8000u | cropEntry(1, 1));
    InputChoose* page = openFromMain();
    EXPECT_EQ(page->windowText(0), "HDMI1_Crop1");
    EXPECT_EQ(page->shownItems(),
              (QStringList{"HDMI1|1920x1080@60Hz", "HDMI1_crop1|100x50@60Hz|Using",
                           "HDMI1_crop2|200x100@60Hz"}));
    setTiming(1, 1920, 1080, 0);  // no refresh: no signal
    page->syncUpdate(1);
    EXPECT_EQ(page->shownItems().value(0), "HDMI1|No signal");
    EXPECT_EQ(page->shownItems().value(1), "HDMI1_crop1|No signal|Using");
}

TEST_F(InputChooseTest, BackReturnsToTheLayoutPageWhenItIsOpenBelow) {
    openStandIn(PageId::Main);
    StandInPage* layout = openStandIn(PageId::ImageLayout);
    g_page_focus = PageId::ImageLayout;
    layout->openChild(PageId::InputChoose);
    ASSERT_NE(g_inputchoose, nullptr);
    press(BACK);
    EXPECT_EQ(g_page_focus, PageId::ImageLayout);
    EXPECT_EQ(layout->redraws, 1);
    EXPECT_EQ(static_cast<StandInPage*>(Pages::open(PageId::Main))->redraws, 0);
}

TEST_F(InputChooseTest, EdidEntryOpensItsPageOnlyOnceItExists) {
    InputChoose* page = openFromMain();
    press(L);  // entry 5
    ASSERT_EQ(page->uiSelect(), InputChoose::kEdidEntry);
    press(OK);
    EXPECT_EQ(g_page_focus, PageId::InputChoose);
    EXPECT_EQ(Pages::open(PageId::EdidSet), nullptr);

    Pages::registerFactory(
        PageId::EdidSet, [](QWidget* parent) { return new StandInPage(PageId::EdidSet, parent); });
    press(OK);
    EXPECT_EQ(g_page_focus, PageId::EdidSet);
    EXPECT_NE(Pages::open(PageId::EdidSet), nullptr);
}

TEST_F(InputChooseTest, ModeClosesOnlyThisPage) {
    Pages::registerFactory(PageId::CustomMode, [](QWidget* parent) {
        return new StandInPage(PageId::CustomMode, parent);
    });
    StandInPage* layout = openStandIn(PageId::ImageLayout);
    layout->openChild(PageId::InputChoose);
    press(PanelKey::Mode);
    EXPECT_EQ(g_inputchoose, nullptr);
    EXPECT_EQ(g_page_focus, PageId::CustomMode);
    EXPECT_EQ(Pages::open(PageId::ImageLayout), layout);
}

// A link thread changes the image and signals it, as the TCP link does; the
// page follows on the next sync in the GUI thread.
class InputChooseSyncTest : public InputChooseTest {
protected:
    void fromLinkThread(const std::function<void()>& change) {
        std::thread([&] {
            change();
            ram.test_signal(1);
        }).join();
    }
};

TEST_F(InputChooseSyncTest, AnotherWindowsSourceRedrawsItsLineOnly) {
    fiveCropsOnHdmi1();
    InputChoose* page = openFromMain();
    press(OK);  // window 1, level 1
    fromLinkThread([&] { ram.KelSetImageSource(0, 3, 2); });
    EXPECT_TRUE(runUntil([&] { return page->windowText(2) == "HDMI3"; }));
    EXPECT_EQ(page->level(), InputChoose::Sources);
    EXPECT_EQ(page->selectedWindow(), 0);

    fromLinkThread([&] { ram.KelSetImageSource(3, 1, 2); });
    EXPECT_TRUE(runUntil([&] { return page->windowText(2) == "HDMI1_Crop3"; }));
}

TEST_F(InputChooseSyncTest, TheChosenWindowsSourceChangedElsewhereStartsAgainFromWindowOne) {
    fiveCropsOnHdmi1();
    InputChoose* page = openFromMain();
    press(R);   // window 2
    press(OK);  // its sources
    press(OK);  // its items
    ASSERT_EQ(page->level(), InputChoose::Items);
    fromLinkThread([&] { ram.KelSetImageSource(0, 0, 1); });
    EXPECT_TRUE(runUntil([&] { return page->level() == InputChoose::Windows; }));
    EXPECT_EQ(page->selectedWindow(), 0);
    EXPECT_EQ(page->uiSelect(), 0);
    EXPECT_EQ(page->windowText(1), "DVI");
}

TEST_F(InputChooseSyncTest, ChangesOfCropsAndTimingRedrawTheItems) {
    fiveCropsOnHdmi1();
    set(M::window(0).source, 1);
    InputChoose* page = openFromMain();
    ASSERT_EQ(page->itemCount(), 6);
    fromLinkThread([&] {
        ram.KelCropSourceInit();
        ram.KelAddNewCrop(1, CROP_PARA{{0, 0, 0, 640, 480}});
    });
    EXPECT_TRUE(runUntil([&] { return page->itemCount() == 7; }));

    fromLinkThread([&] { setTiming(1, 3840, 2160, 30); });
    EXPECT_TRUE(
        runUntil([&] { return page->shownItems().value(0) == "HDMI1|3840x2160@30Hz|Using"; }));

    fromLinkThread([&] { enableWindow(3); });
    EXPECT_TRUE(runUntil([&] { return page->listedWindows().size() == 4; }));
}

// Every text fits in every language; with KEL_UI_SHOTS set the page is also
// saved as a picture there, to be looked at.
TEST_F(InputChooseTest, TextsFitInFourLanguages) {
    fiveCropsOnHdmi1();
    enableWindow(3);
    set(M::window(1).source, 0x8000u | cropEntry(1, 2));
    set(M::window(2).source, 0x8000u | cropEntry(0, 2));
    const QString shots = qEnvironmentVariable("KEL_UI_SHOTS");
    const char* names[] = {"zh", "en", "ru", "vn"};
    for (int language = 0; language < 4; ++language) {
        SCOPED_TRACE(names[language]);
        g_language = static_cast<uint8_t>(language);
        InputChoose* page = openFromMain();
        press(R);   // window 2
        press(OK);  // its sources: HDMI1
        press(OK);  // its items, crop 2 in use
        EXPECT_EQ(clippedTexts(page), QStringList());
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            page->grab().save(QString("%1/inputchoose_%2.png").arg(shots, names[language]));
            press(BACK);
            press(BACK);
            press(R);
            press(R);
            press(R);  // "Input intercept"
            page->grab().save(QString("%1/inputchoose_row_%2.png").arg(shots, names[language]));
        }
        EXPECT_EQ(clippedTexts(page), QStringList());
        delete main;
        flushDeletes();
    }
}

}  // namespace
