#pragma once
// A device with an empty image under a temporary root, the input pages
// registered, the notice dialog and the number pad made as the main window
// makes them, keys delivered as the knob delivers them (to the modal
// window on top, else the page g_page_focus names) and a change signalled
// by any thread refreshing the page on screen.
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <ostream>

#include "core/syncupdate.h"
#include "tests/ui/panel_fixture.h"
#include "ui/input_pages.h"
#include "ui/lcd_touch.h"
#include "ui/numberkeyboard.h"
#include "ui/page.h"
#include "ui/page_ids.h"
#include "ui/page_refresh.h"
#include "ui/page_registry.h"
#include "ui/panel_keys.h"
#include "ui/tip.h"
#include "ui/ui_globals.h"

// Readable failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// A page standing in for one the input pages open or return to: counts how
// often it was asked to set its texts again.
class StandInPage : public Page {
public:
    StandInPage(int id, QWidget* parent) : Page(id, "StandIn", parent) {}
    void language_changed() override { ++redraws; }
    int redraws = 0;

protected:
    int parentPageId() const override { return PageId::Main; }
};

class InputPageTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        g_language = 1;
        g_page_focus = PageId::Main;
        for (int id = 0; id < PageId::Count; ++id) Pages::registerFactory(id, nullptr);
        registerInputPages();
        g_tip = new TIP();
        g_numberkeyboard = new NumberKeyboard();
    }
    void TearDown() override {
        // A page opened above another is deleted with it.
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets()) windows << w;
        for (const QPointer<QWidget>& w : windows) delete w.data();
        flushDeletes();
        g_tip = nullptr;
        g_numberkeyboard = nullptr;
        g_tip_flag = 0;
        PanelTest::TearDown();
    }

    static void flushDeletes() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // One panel key, press and release, to whoever has the keys.
    static void press(int code) {
        lcd_touch::deliverKey(code);
        flushDeletes();
    }
    // Types `text` on the open number pad with the panel keys and confirms.
    static void typeOnPad(const QString& text) {
        ASSERT_TRUE(g_numberkeyboard->isVisible());
        padKey(NumberKeyboard::Clear);
        if (text.isEmpty()) padKey(NumberKeyboard::Delete);
        for (QChar c : text) padKey(c == '0' ? NumberKeyboard::Digit0 : c.digitValue() - 1);
        padKey(NumberKeyboard::Confirm);
        ASSERT_FALSE(g_numberkeyboard->isVisible());
    }
    static void padKey(int ringIndex) {
        for (int i = 0; i < NumberKeyboard::KeyCount && g_numberkeyboard->focusIndex() != ringIndex;
             ++i)
            press(PanelKey::Right);
        press(PanelKey::Ok);
    }
    // The notice's 3 s are up: it hides and gives the keys back.
    static void noticeTimesOut() {
        G_timeTicks.advance(TIP::kShowTicks);
        g_tip->tip_outtime_deal();
    }
    // The notice on screen (0: none).
    static int noticeShown() { return g_tip && g_tip->isVisible() ? g_tip->shownType() : 0; }
    // The page the panel shows: the one g_page_focus names.
    static QWidget* onScreen() { return Pages::open(g_page_focus); }
    static StandInPage* openStandIn(int id) {
        auto* page = new StandInPage(id, nullptr);
        page->show();
        return page;
    }

    void setTiming(int source, int width, int height, int refresh) {
        const ImageMap::Timing t = ImageMap::inputTiming(source);
        set(t.width, width);
        set(t.height, height);
        set(t.refresh, refresh);
    }
    void enableWindow(int w, bool on = true) { set(ImageMap::window(w).enable, on ? 1 : 0); }
    uint32_t sourceWord(int w) const { return get(ImageMap::window(w).source); }
    // A crop added as the crop page adds it.
    void addCrop(int source, int x, int y, int w, int h) {
        ram.KelCropSourceInit();
        ram.KelAddNewCrop(source, CROP_PARA{{0, x, y, w, h}});
        ram.KelCropSourceInit();
    }
    // The table index of the crop numbered `id` of `source`, or -1.
    int cropEntry(int source, int id) const {
        for (int i = 0; i < ImageMap::kCropEntries; ++i) {
            uint32_t w0 = get(ImageMap::crop(i).word0);
            if ((w0 & 0x8000) && (w0 & 0xFF) == uint32_t(source) && int((w0 >> 8) & 0x7F) + 1 == id)
                return i;
        }
        return -1;
    }

    // Texts that do not fit their widget in the page's present language.
    static QStringList clippedTexts(QWidget* page) {
        QStringList clipped;
        for (QLabel* l : page->findChildren<QLabel*>()) {
            if (!l->isVisibleTo(page) || l->text().isEmpty()) continue;
            l->ensurePolished();
            QFontMetrics fm(l->font());
            QRect room = l->contentsRect();
            bool fits =
                l->wordWrap()
                    ? fm.boundingRect(room, Qt::TextWordWrap, l->text()).height() <=
                              room.height() &&
                          fm.boundingRect(room, Qt::TextWordWrap, l->text()).width() <= room.width()
                    : fm.horizontalAdvance(l->text()) <= room.width() &&
                          fm.height() <= room.height();
            if (!fits) clipped << l->text();
        }
        for (QPushButton* b : page->findChildren<QPushButton*>()) {
            if (!b->isVisibleTo(page) || b->text().isEmpty()) continue;
            b->ensurePolished();
            QFontMetrics fm(b->font());
            if (fm.horizontalAdvance(b->text()) > b->contentsRect().width() - 4)
                clipped << b->text();
        }
        return clipped;
    }
};
