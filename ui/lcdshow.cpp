/*
 * Builds the time-out page as a form with two choice boxes: the delay before returning home and
 * the delay before auto-lock. Each box is an entry whose activation calls its slot. The slot
 * points the entry ring at that box and, through editChoice, stores the chosen entry's tick value
 * in the global, then calls PanelIdle::settingsChanged. para_init selects the entries that match
 * the globals, and language_changed refills the choices in the current language. g_lcdshow points
 * at the live page and is cleared only by that same page.
 */
#include "ui/lcdshow.h"

#include <QComboBox>
#include <QLabel>

#include "ui/language.h"
#include "ui/page_ids.h"
#include "ui/page_registry.h"
#include "ui/panel_idle.h"
#include "ui/ui_globals.h"

lcdshow* g_lcdshow = nullptr;

namespace {
// Finds which entry a stored tick value belongs to. Any value not in the table, such as 4500 for
// the back box, shows as entry 2, which is labelled never.
int entryOf(const uint32_t (&ticks)[3], uint32_t value) {
    for (int i = 0; i < 3; ++i)
        if (ticks[i] == value) return i;
    return 2;
}
}  // namespace

lcdshow::lcdshow(QWidget* parent) : FormPage(PageId::LcdShow, "lcdshow", parent) {
    g_lcdshow = this;
    backLabel_ = addLabel(QRect(10, 50, 140, 34), 13);
    backLabel_->setWordWrap(true);
    lockLabel_ = addLabel(QRect(10, 100, 140, 34), 13);
    lockLabel_->setWordWrap(true);
    back_ = addChoice("comboBox_back", QRect(154, 52, 158, 30));
    lock_ = addChoice("comboBox_lock", QRect(154, 102, 158, 30));
    addEntry(back_, choiceSheets(), [this] { on_button_backtolock_clicked(); });
    addEntry(lock_, choiceSheets(), [this] { on_button_autolock_clicked(); });
    notice_->hide();
    // language_changed fills the boxes before para_init runs, because selecting an index needs the
    // entries to exist already.
    language_changed();
    para_init();
}

lcdshow::~lcdshow() {
    if (g_lcdshow == this) g_lcdshow = nullptr;
}

void lcdshow::language_changed() {
    setTitle(Language::pick("液晶显示", "LCD display", "ЖК дисплей", "Màn hình LCD"));
    backLabel_->setText(Language::pick("返回主界面时长", "To main interface", "Возврат к главному",
                                       "Quay lại màn hình chính"));
    lockLabel_->setText(
        Language::pick("自动锁屏", "Auto-screen lock", "Автоблокировка", "Tự đọng khoá màn hình"));
    const QString never = Language::pick("从不", "Never", "Отключить", "Không bao giờ khoá");
    setChoices(back_, {"30", "60", never});
    setChoices(lock_, {Language::pick("5分钟", "5min", "5 мин", "5 phút"),
                       Language::pick("10分钟", "10min", "10 мин", "10 phút"), never});
}

void lcdshow::para_init() {
    back_->setCurrentIndex(entryOf(kBackTicks, g_back_to_mainwindow_time));
    lock_->setCurrentIndex(entryOf(kLockTicks, g_auto_lock_time));
}

int lcdshow::shownEntry(Entry box) const {
    return (box == BackBox ? back_ : lock_)->currentIndex();
}

void lcdshow::on_button_backtolock_clicked() {
    ring_.setIndex(BackBox);
    editChoice(back_, [](int index) {
        g_back_to_mainwindow_time = kBackTicks[index];
        PanelIdle::settingsChanged();
    });
}

void lcdshow::on_button_autolock_clicked() {
    ring_.setIndex(LockBox);
    editChoice(lock_, [](int index) {
        g_auto_lock_time = kLockTicks[index];
        PanelIdle::settingsChanged();
    });
}

int lcdshow::parentPageId() const { return PageId::AdvancedOption; }

void lcdshow::redrawParent() { Pages::redraw(PageId::AdvancedOption); }

QVector<int> lcdshow::modeAlsoCloses() const { return {PageId::Option}; }

void registerLcdShowPage() {
    Pages::registerFactory(PageId::LcdShow,
                           [](QWidget* parent) -> QWidget* { return new lcdshow(parent); });
}
