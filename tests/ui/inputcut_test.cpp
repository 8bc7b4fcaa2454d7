// The input crop page driven by panel keys and the number keyboard: the
// focus on each level, what reaches the crop table, where Back and Mode go.
#include "ui/inputcut.h"

#include <QDir>
#include <QMouseEvent>
#include <thread>

#include "core/syncupdate.h"
#include "tests/ui/input_page_fixture.h"
#include "ui/crop_fields.h"
#include "ui/inputchoose.h"
#include "ui/my_lineedit.h"
#include "ui/numberkeyboard.h"
#include "ui/panel_keys.h"
#include "ui/ui_globals.h"

namespace {

namespace M = ImageMap;
constexpr int L = PanelKey::Left;
constexpr int R = PanelKey::Right;
constexpr int OK = PanelKey::Ok;
constexpr int BACK = PanelKey::Back;
// The step loop tests for this value before it presses anything, so a step whose key is 0 confirms
// text on the keyboard and never reaches press().
constexpr int kTyped = 0;  // a step that confirms text on the number keyboard

// Plain position and size of one crop, compared whole by EXPECT_EQ; the operator<< below lets
// gtest print both sides when they differ.
struct Rect {
    int x, y, w, h;
    bool operator==(const Rect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << r.x << "," << r.y << " " << r.w << "x" << r.h;
}

// Adds a number keyboard to the input-page device; tests open the page through openFromOption and
// read the crop table back through cropRect and cropsOf.
class InputCutTest : public InputPageTest {
protected:
    void SetUp() override {
        InputPageTest::SetUp();
        // A keyboard is made for each test and published in the global, where the page finds it
        // when a field asks for text.
        g_numberkeyboard = new NumberKeyboard();
    }
    void TearDown() override {
        InputPageTest::TearDown();  // deletes the keyboard with the other windows
        // The global is cleared after the base teardown, so no later test sees a pointer to the
        // deleted keyboard.
        g_numberkeyboard = nullptr;
    }
    // The settings menu stand-in opens the page, as its entry does.
    InputCut* openFromOption() {
        option = openStandIn(PageId::Option);
        // Focus is put on Option before the child opens, as when that menu is on screen; the first
        // test expects Back from the page to return focus there.
        g_page_focus = PageId::Option;
        option->openChild(PageId::InputCut);
        return g_inputcut;
    }
    Rect cropRect(int source, int id) const {
        // cropEntry gives the table index of crop `id` of `source`, negative when there is no such
        // crop.
        int i = cropEntry(source, id);
        // A missing crop reads as all -1, so a deleted crop compares unequal to any stored
        // rectangle.
        if (i < 0) return {-1, -1, -1, -1};
        const M::CropEntry e = M::crop(i);
        return {int(get(e.x)), int(get(e.y)), int(get(e.width)), int(get(e.height))};
    }
    // Counts the crops of one source across all kCropEntries table entries; once DVI fills every
    // entry, FullCropTableAddsNothing expects 40.
    int cropsOf(int source) const { return ram.KelGetSourceNum(source, M::kCropEntries); }
    StandInPage* option = nullptr;
};

struct Step {
    int key;  // kTyped: the keyboard confirms `typed`
    const char* typed;
    int level;
    int focus;
    int itemPage;
    int crops;  // crops of HDMI1 in the table
    // Crop 5 of HDMI1 as the table holds it, read after each step to see exactly when an edit is
    // stored.
    Rect crop5;
};

// Six crops fill one items page together with the add button, so the sixth crop at focus 6 is on
// item page 1.
TEST_F(InputCutTest, KeysWalkSourcesItemsAndTheEditPanel) {
    setTiming(1, 1920, 1080, 60);
    // Crop k sits at (10k, 20k) with size 100k x 50k; for k = 5 that gives c5 = 50,100 500x250.
    for (int k = 1; k <= 6; ++k) addCrop(1, 10 * k, 20 * k, 100 * k, 50 * k);
    InputCut* page = openFromOption();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(g_page_focus, PageId::InputCut);
    const Rect c5{50, 100, 500, 250};
    // Only the width changes, from the 640 typed on the keyboard.
    const Rect c5wide{50, 100, 640, 250};

    // Levels seen here: 0 the sources, 1 the items, 3 the edit panel; Left from source 0 wraps to
    // source 3, and Left from the add button wraps to the last crop.
    const Step steps[] = {
        // the four sources
        {R, nullptr, 0, 1, 0, 6, c5},
        {L, nullptr, 0, 0, 0, 6, c5},
        {L, nullptr, 0, 3, 0, 6, c5},
        {R, nullptr, 0, 0, 0, 6, c5},
        {R, nullptr, 0, 1, 0, 6, c5},
        // HDMI1: the add button and six crops, six a page
        {OK, nullptr, 1, 0, 0, 6, c5},
        {L, nullptr, 1, 6, 1, 6, c5},
        {R, nullptr, 1, 0, 0, 6, c5},
        {R, nullptr, 1, 1, 0, 6, c5},
        {R, nullptr, 1, 2, 0, 6, c5},
        {R, nullptr, 1, 3, 0, 6, c5},
        {R, nullptr, 1, 4, 0, 6, c5},
        {R, nullptr, 1, 5, 0, 6, c5},
        {R, nullptr, 1, 6, 1, 6, c5},
        {L, nullptr, 1, 5, 0, 6, c5},
        // crop 5: X, Y, W, H, Delete, Cancel, OK
        {OK, nullptr, 3, 0, 0, 6, c5},
        {R, nullptr, 3, 1, 0, 6, c5},
        {R, nullptr, 3, 2, 0, 6, c5},
        {R, nullptr, 3, 3, 0, 6, c5},
        {R, nullptr, 3, 4, 0, 6, c5},
        {R, nullptr, 3, 5, 0, 6, c5},
        {R, nullptr, 3, 6, 0, 6, c5},
        {R, nullptr, 3, 0, 0, 6, c5},
        {L, nullptr, 3, 6, 0, 6, c5},
        {L, nullptr, 3, 5, 0, 6, c5},
        {OK, nullptr, 1, 5, 0, 6, c5},  // Cancel
        {OK, nullptr, 3, 0, 0, 6, c5},
        {R, nullptr, 3, 1, 0, 6, c5},
        {R, nullptr, 3, 2, 0, 6, c5},
        {OK, nullptr, 3, 2, 0, 6, c5},  // W on the keyboard
        {kTyped, "640", 3, 2, 0, 6, c5},
        {L, nullptr, 3, 1, 0, 6, c5},
        {L, nullptr, 3, 0, 0, 6, c5},
        {L, nullptr, 3, 6, 0, 6, c5},
        {OK, nullptr, 1, 5, 0, 6, c5wide},  // OK stores the crop
        {OK, nullptr, 3, 0, 0, 6, c5wide},
        {BACK, nullptr, 1, 5, 0, 6, c5wide},
        {BACK, nullptr, 0, 1, 0, 6, c5wide},
    };
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << "step " << n++);
        if (s.key == kTyped)
            typeOnPad(s.typed);
        else
            press(s.key);
        EXPECT_EQ(page->level(), s.level);
        EXPECT_EQ(page->uiSelect(), s.focus);
        EXPECT_EQ(page->itemPage(), s.itemPage);
        EXPECT_EQ(g_page_focus, PageId::InputCut);
        EXPECT_EQ(cropsOf(1), s.crops);
        // Checked on every step, so the table must keep 500 after 640 is typed, until OK on the
        // panel stores it.
        EXPECT_EQ(cropRect(1, 5), s.crop5);
    }
    // The list shows the new width, with HDMI1's 60 Hz refresh.
    EXPECT_EQ(page->shownItems().value(5), "HDMI1_crop5|640x250@60Hz");
    // After the walk the scaler has one request, so the typed value and Cancel add none of their
    // own.
    EXPECT_EQ(ScalerRequest::take(), 1);

    press(BACK);
    // Back on the sources level closes the page, clears its global and redraws the menu it came
    // from.
    EXPECT_EQ(g_inputcut, nullptr);
    EXPECT_EQ(g_page_focus, PageId::Option);
    EXPECT_EQ(option->redraws, 1);
}

// A touch reaches what OK on the touched entry does.
TEST_F(InputCutTest, TouchActsAsOkOnTheTouchedEntry) {
    // The touches walk HDMI2: items, the add panel (level 2), Cancel, add again, OK storing one
    // crop, editing that crop (level 3), then Delete, which leaves none.
    InputCut* page = openFromOption();
    const struct {
        const char* touched;
        int level;
        int focus;
        int cropsOfHdmi2;
    } touches[] = {
        {"Button_source_2", 1, 0, 0}, {"item_0", 2, 0, 0},    {"Button_cancel", 1, 0, 0},
        {"item_0", 2, 0, 0},          {"Button_ok", 1, 0, 1}, {"item_1", 3, 0, 1},
        {"Button_delete", 1, 0, 0},
    };
    for (const auto& t : touches) {
        SCOPED_TRACE(t.touched);
        auto* target = page->findChild<QPushButton*>(t.touched);
        ASSERT_NE(target, nullptr);
        target->click();
        EXPECT_EQ(page->level(), t.level);
        EXPECT_EQ(page->uiSelect(), t.focus);
        // The source stays HDMI2 through every touch, Delete included.
        EXPECT_EQ(page->source(), 2);
        EXPECT_EQ(cropsOf(2), t.cropsOfHdmi2);
    }
}

TEST_F(InputCutTest, KeyboardEditsTheFieldItWasOpenedFor) {
    // DVI crop 1 with H 400, the value the keyboard must show when opened for H.
    addCrop(0, 1, 2, 300, 400);
    InputCut* page = openFromOption();
    press(OK);  // DVI
    press(R);
    // Right moves past the add button to crop 1.
    press(OK);  // crop 1
    ASSERT_EQ(page->level(), InputCut::Editing);
    press(R);
    press(R);
    press(R);
    // Three Rights from X reach H.
    press(OK);  // H
    EXPECT_TRUE(g_numberkeyboard->isVisible());
    EXPECT_EQ(g_numberkeyboard->displayText(), "400");
    typeOnPad("480");
    EXPECT_EQ(page->fieldText(InputCut::FieldH), "480");

    // Touching a field asks for the keyboard too.
    auto fields = page->findChildren<My_lineEdit*>();
    // Four line edits, one each for X, Y, W and H.
    ASSERT_EQ(fields.size(), 4);
    My_lineEdit* x = nullptr;
    // X is found by its text "1"; Y holds 2, W 300 and H 480, so only X matches.
    for (My_lineEdit* f : fields)
        if (f->text() == "1") x = f;
    ASSERT_NE(x, nullptr);
    // This local shadows the fixture's press() for the rest of the test; only typeOnPad is called
    // after it.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(x, &press);
    EXPECT_EQ(page->uiSelect(), InputCut::FieldX);
    EXPECT_EQ(g_numberkeyboard->displayText(), "1");
    typeOnPad("7");
    EXPECT_EQ(page->fieldText(InputCut::FieldX), "7");
    // H keeps 480: the keyboard's result goes only to the field it was opened for.
    EXPECT_EQ(page->fieldText(InputCut::FieldH), "480");

    // A result the page did not ask for changes nothing.
    emit g_numberkeyboard->sendKeyBoardUIDataToLineEdit("99");
    EXPECT_EQ(page->fieldText(InputCut::FieldX), "7");
}

TEST_F(InputCutTest, FirstCropOfHdmi2IsNumberOne) {
    // This HDMI1 crop takes entry 0, so HDMI2's first crop must land in entry 1 while still being
    // numbered 1.
    addCrop(1, 0, 0, 10, 10);  // another source's crop holds entry 0
    InputCut* page = openFromOption();
    press(R);
    press(R);   // HDMI2
    press(OK);  // its items
    press(OK);  // the add button
    ASSERT_EQ(page->level(), InputCut::Adding);
    EXPECT_EQ(page->nameText(), "Name: HDMI2-Crop-1");
    EXPECT_EQ(page->fieldText(InputCut::FieldW), "1920");
    EXPECT_EQ(page->fieldText(InputCut::FieldH), "1080");
    // Left from X wraps to the panel's OK button.
    press(L);  // OK
    press(OK);
    EXPECT_EQ(page->level(), InputCut::Items);
    EXPECT_EQ(cropEntry(2, 1), 1);
    EXPECT_EQ(cropRect(2, 1), (Rect{0, 0, 1920, 1080}));
    // No signal, since no timing was set for HDMI2.
    EXPECT_EQ(page->shownItems().value(1), "HDMI2_crop1|No signal");
    EXPECT_EQ(ScalerRequest::take(), 1);
}

// After a crop below the last was deleted, the name offered for a new crop
// is the number it will get, not the count + 1.
TEST_F(InputCutTest, DeleteThenAddNamesTheFreedNumber) {
    for (int k = 0; k < 3; ++k) addCrop(2, 0, 0, 100, 100);
    InputCut* page = openFromOption();
    press(R);
    press(R);  // HDMI2
    press(OK);
    press(R);
    // Two Rights from the add button reach crop 2.
    press(R);  // crop 2
    press(OK);
    ASSERT_EQ(page->level(), InputCut::Editing);
    press(L);
    press(L);
    // Three Lefts from X wrap to OK, Cancel, then Delete.
    press(L);  // Delete
    press(OK);
    EXPECT_EQ(page->level(), InputCut::Items);
    EXPECT_EQ(page->uiSelect(), 1);  // the previous item
    EXPECT_EQ(cropEntry(2, 2), -1);
    // mid(1) skips the add button; crop 3 keeps its number after crop 2 goes.
    EXPECT_EQ(page->shownItems().mid(1),
              (QStringList{"HDMI2_crop1|No signal", "HDMI2_crop3|No signal"}));

    // Left from item 1 reaches the add button.
    press(L);  // the add button
    press(OK);
    // Two crops remain, so count + 1 would be 3; the freed number 2 is offered.
    EXPECT_EQ(page->nameText(), "Name: HDMI2-Crop-2");
    press(L);
    press(OK);
    EXPECT_NE(cropEntry(2, 2), -1);
}

TEST_F(InputCutTest, FullCropTableAddsNothing) {
    // Every table entry is taken by a DVI crop, leaving no room for HDMI1.
    for (int k = 0; k < M::kCropEntries; ++k) addCrop(0, k, 0, 10, 10);
    ASSERT_EQ(cropsOf(0), 40);
    const ParamImage before = ram.snapshot();
    // Clears requests made while the crops were added, so the check at the end counts only what
    // the page sends.
    ScalerRequest::take();
    InputCut* page = openFromOption();
    press(R);  // HDMI1
    press(OK);
    press(OK);  // add
    press(L);
    press(OK);
    EXPECT_EQ(page->level(), InputCut::Items);
    // The panel closes and neither the image nor the scaler hears of the add.
    EXPECT_FALSE(page->panelOpen());
    EXPECT_TRUE(ram.snapshot() == before);
    EXPECT_EQ(ScalerRequest::take(), 0);
}

// Values the crop table cannot hold are refused with a message on the panel.
TEST_F(InputCutTest, OutOfRangeValuesAreRefusedOnThePanel) {
    addCrop(1, 10, 10, 100, 100);
    const ParamImage before = ram.snapshot();
    ScalerRequest::take();
    struct Case {
        int field;
        const char* text;
    } cases[] = {{InputCut::FieldW, "99999"},
                 {InputCut::FieldH, "0"},
                 {InputCut::FieldX, "40000"},
                 {InputCut::FieldW, ""}};
    for (int language = 0; language < 4; ++language) {
        g_language = static_cast<uint8_t>(language);
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << language << " " << c.text);
            InputCut* page = openFromOption();
            press(R);
            press(OK);
            press(R);
            press(OK);  // crop 1 of HDMI1
            // Right as many times as the field's number, so this relies on FieldX to FieldH
            // matching focus 0 to 3.
            for (int i = 0; i < c.field; ++i) press(R);
            press(OK);
            typeOnPad(c.text);
            press(L);
            // From field f, f + 1 Lefts wrap past X to the OK button at 6.
            for (int i = c.field; i > 0; --i) press(L);  // OK
            press(OK);
            // The panel stays open on the edit with a message, in every language, and nothing is
            // stored.
            EXPECT_EQ(page->level(), InputCut::Editing);
            EXPECT_FALSE(page->messageText().isEmpty());
            EXPECT_TRUE(ram.snapshot() == before);
            EXPECT_EQ(ScalerRequest::take(), 0);
            // Deleting the menu closes the page as well, ready for the next case.
            delete option;
            flushDeletes();
        }
    }
}

TEST(CropFields, ValuesTheCropTableCanHold) {
    struct Case {
        const char* x;
        const char* y;
        const char* w;
        const char* h;
        bool accepted;
        int32_t stored[4];
    } cases[] = {
        {"0", "0", "1920", "1080", true, {0, 0, 1920, 1080}},
        {"abc", "1e3", "100", "50", true, {0, 0, 100, 50}},  // not numbers: 0
        {" 12 ", "7", "5", "5", true, {12, 7, 5, 5}},
        {"32767", "32767", "32767", "32767", true, {32767, 32767, 32767, 32767}},
        {"32768", "0", "10", "10", false, {}},
        {"0", "0", "99999", "10", false, {}},
        {"-1", "0", "10", "10", false, {}},
        {"0", "0", "0", "1080", false, {}},
        {"0", "0", "100", "", false, {}},
        {"0", "0", "100", "x", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << " " << c.y << " " << c.w << " " << c.h);
        const QString fields[4] = {c.x, c.y, c.w, c.h};
        // Filled with -5 so any field the function fails to write shows up.
        CROP_PARA rect{{-5, -5, -5, -5, -5}};
        ASSERT_EQ(cropRectFromFields(fields, rect), c.accepted);
        if (!c.accepted) continue;
        // Entry 0 is not compared; the four fields map to entries 1 to 4.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(rect.para[i + 1], c.stored[i]);
    }
}

TEST_F(InputCutTest, BackRedrawsTheSelectionPageWithTheNewCrop) {
    openStandIn(PageId::Main)->openChild(PageId::InputChoose);
    InputChoose* choose = g_inputchoose;
    ASSERT_NE(choose, nullptr);
    // One item: the whole DVI source.
    ASSERT_EQ(choose->itemCount(), 1);  // window 1 shows DVI, no crops
    press(R);
    // With only window 1 listed, one Right reaches the crop page entry.
    press(OK);  // "Input intercept" (window 1 is the only one)
    ASSERT_EQ(g_page_focus, PageId::InputCut);
    ASSERT_NE(g_inputcut, nullptr);
    press(OK);  // DVI
    press(OK);  // add
    press(L);
    // Left to the panel's OK, then OK stores a new DVI crop.
    press(OK);
    press(BACK);
    // The first Back returns to the sources, the second closes the crop page.
    press(BACK);
    EXPECT_EQ(g_inputcut, nullptr);
    EXPECT_EQ(g_page_focus, PageId::InputChoose);
    EXPECT_EQ(choose->itemCount(), 2);
    EXPECT_EQ(choose->level(), InputChoose::Windows);
    // The selection page is back on its windows row with focus on the entry that opened the crop
    // page.
    EXPECT_EQ(choose->uiSelect(), InputChoose::kCropEntry);
}

TEST_F(InputCutTest, ModeClosesTheSelectionPageAndTheSettingsMenuToo) {
    Pages::registerFactory(PageId::CustomMode, [](QWidget* parent) {
        return new StandInPage(PageId::CustomMode, parent);
    });
    StandInPage* main = openStandIn(PageId::Main);
    openStandIn(PageId::Option);
    main->openChild(PageId::InputChoose);
    g_inputchoose->openChild(PageId::InputCut);
    ASSERT_NE(g_inputcut, nullptr);
    // Mode closes the crop page, the selection page and the settings menu, but leaves Main open.
    press(PanelKey::Mode);
    EXPECT_EQ(g_inputcut, nullptr);
    EXPECT_EQ(g_inputchoose, nullptr);
    EXPECT_EQ(Pages::open(PageId::Option), nullptr);
    EXPECT_EQ(Pages::open(PageId::Main), main);
    EXPECT_EQ(g_page_focus, PageId::CustomMode);
}

TEST_F(InputCutTest, CropsChangedByAnotherThreadReachTheListOnSync) {
    InputCut* page = openFromOption();
    press(OK);  // DVI items
    press(OK);  // add panel
    press(R);
    press(OK);
    // Y is opened on the keyboard and 33 typed, but the panel is not yet confirmed.
    typeOnPad("33");  // Y typed, not stored yet
    // The thread is joined before runUntil, so the sync it signals is handled by the GUI thread's
    // event loop.
    std::thread([&] {
        ram.KelCropSourceInit();
        ram.KelAddNewCrop(0, CROP_PARA{{0, 0, 0, 64, 48}});
        ram.test_signal(1);
    }).join();
    // Two items: the whole DVI source and the crop added by the thread.
    EXPECT_TRUE(runUntil([&] { return page->itemCount() == 2; }));
    EXPECT_TRUE(page->panelOpen());
    // The sync redraws the list but keeps the open panel and its unsaved Y.
    EXPECT_EQ(page->fieldText(InputCut::FieldY), "33");
}

// Every text fits in every language; with KEL_UI_SHOTS set the page is also
// saved as pictures there, to be looked at.
TEST_F(InputCutTest, TextsFitInFourLanguages) {
    setTiming(1, 1920, 1080, 60);
    // Widths 1001 to 1006 put four-digit numbers in the labels measured for clipping.
    for (int k = 1; k <= 6; ++k) addCrop(1, 0, 0, 1000 + k, 500 + k);
    addCrop(2, 0, 0, 100, 100);
    const QString shots = qEnvironmentVariable("KEL_UI_SHOTS");
    const char* names[] = {"zh", "en", "ru", "vn"};
    // Saves a picture only when KEL_UI_SHOTS names a directory.
    auto save = [&](QWidget* page, const char* state, int language) {
        if (shots.isEmpty()) return;
        QDir().mkpath(shots);
        page->grab().save(QString("%1/inputcut_%2_%3.png").arg(shots, state, names[language]));
    };
    for (int language = 0; language < 4; ++language) {
        SCOPED_TRACE(names[language]);
        g_language = static_cast<uint8_t>(language);
        InputCut* page = openFromOption();
        press(R);
        press(OK);  // HDMI1 items
        press(R);
        EXPECT_EQ(clippedTexts(page), QStringList());
        save(page, "items", language);
        press(R);
        press(OK);  // edit crop 2
        EXPECT_EQ(clippedTexts(page), QStringList());
        save(page, "edit", language);
        press(R);
        press(R);
        press(OK);
        typeOnPad("0");
        press(L);
        press(L);
        press(L);
        // Two Rights to W, width 0 typed, then three Lefts from W wrap to OK, which refuses it.
        press(OK);  // refused: width 0
        EXPECT_EQ(clippedTexts(page), QStringList());
        save(page, "refused", language);
        press(BACK);
        // Back to the items, Back to the sources, where focus is still on HDMI1.
        press(BACK);
        press(R);   // HDMI2
        press(OK);  // its items: no signal
        EXPECT_EQ(clippedTexts(page), QStringList());
        save(page, "nosignal", language);
        press(OK);  // add
        EXPECT_EQ(clippedTexts(page), QStringList());
        save(page, "add", language);
        delete option;
        flushDeletes();
    }
}

}  // namespace
