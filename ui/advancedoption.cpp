/*
 * Builds the advanced menu page: five buttons placed by entryGeometry, their texts taken from
 * kEntries in the current language, and a handler for each that opens a child page. The
 * receiving-card recovery entry is enabled only while recovery files are present, and this is
 * checked again on each language change. The ageing entry is gated by an access code: askForCode
 * hooks up and opens the shared number pad, confirmString checks what was typed, and a match sets
 * codeAccepted_ for one re-entry of on_Button_age_clicked, which then opens the ageing page.
 */
#include "ui/advancedoption.h"

#include <QPushButton>

#include "core/global.h"
#include "ui/ageing_access.h"
#include "ui/language.h"
#include "ui/numberkeyboard.h"
#include "ui/page_ids.h"
#include "ui/rcv_recovery_files.h"
#include "ui/ui_globals.h"

AdvancedOption* g_advancedoption = nullptr;

namespace {
// Indexed by Entry, so its order must match the enum and the handlers array in the constructor.
const MenuPage::TextEntry kEntries[AdvancedOption::EntryCount] = {
    {"Button_LCDshow", "液晶显示", "LCD display", "ЖК\nдисплей", "Màn hình\nLCD"},
    {"Button_other", "其他设置", "Others", "Другие\nнастройки", "Khôi phục\ncài đăt gốc"},
    {"Button_rcv_recovery", "接收卡自恢复", "Rcv\nrecovery", "Самовосст\nановление",
     "Thẻ nhận tự\nphục hồi"},
    {"Button_factory", "工厂设置", "Factory", "Системные\nнастройки", "Khôi phục\ncàiđăt gốc"},
    {"Button_age", "工厂老化", "Aging", "Заводское\nстрение", "Lão hóa\nnhà máy"},
};

// Three on the first row, two centred below.
QRect entryGeometry(int i) {
    // For i = 0..2, x is 6, 110 and 214 at y = 40. For i = 3 and 4, x is 58 and 162 at y = 124.
    // Each button is 100 wide, with a 4-pixel gap.
    return i < 3 ? QRect(6 + 104 * i, 40, 100, 76) : QRect(58 + 104 * (i - 3), 124, 100, 76);
}
}  // namespace

AdvancedOption::AdvancedOption(QWidget* parent)
    : MenuPage(PageId::AdvancedOption, "AdvancedOption", parent) {
    g_advancedoption = this;
    using Slot = void (AdvancedOption::*)();
    const Slot handlers[EntryCount] = {
        &AdvancedOption::on_Button_LCDshow_clicked, &AdvancedOption::on_Button_other_clicked,
        &AdvancedOption::on_Button_rcv_recovery_clicked, &AdvancedOption::on_Button_factory_clicked,
        &AdvancedOption::on_Button_age_clicked};
    for (int i = 0; i < EntryCount; ++i) {
        buttons_[i] = makeButton(kEntries[i].name, entryGeometry(i));
        // The member pointer is captured by value, so each lambda calls its own entry's handler.
        Slot slot = handlers[i];
        addEntry(buttons_[i], menuSheets(), [this, slot] { (this->*slot)(); });
    }
    language_changed();
}

AdvancedOption::~AdvancedOption() {
    // Clears the global only while it still points here, so a newer page's pointer is kept.
    if (g_advancedoption == this) g_advancedoption = nullptr;
}

void AdvancedOption::language_changed() {
    setTitle(Language::pick("高级设置", "Advanced Settings", "Доп.опции", "Cài đặt nâng cao"));
    for (int i = 0; i < EntryCount; ++i) buttons_[i]->setText(textOf(kEntries[i]));
    setEntryEnabled(RcvRecoveryEntry, rcvRecoveryFilesPresent());
}

int AdvancedOption::parentPageId() const { return PageId::Option; }

void AdvancedOption::redrawParent() { Pages::redraw(PageId::Option); }

QVector<int> AdvancedOption::modeAlsoCloses() const { return {PageId::Option}; }

void AdvancedOption::on_Button_LCDshow_clicked() { openChild(PageId::LcdShow); }

void AdvancedOption::on_Button_other_clicked() { openChild(PageId::OtherSetup); }

void AdvancedOption::on_Button_rcv_recovery_clicked() { openChild(PageId::RcvRecovery); }

void AdvancedOption::on_Button_factory_clicked() { openChild(PageId::Factory); }

void AdvancedOption::on_Button_age_clicked() {
    if (codeAccepted_) {
        openChild(PageId::FactoryAge);
        return;
    }
    askForCode();
}

void AdvancedOption::askForCode() {
    NumberKeyboard* pad = g_numberkeyboard;
    if (!pad) {
        debugPrint("\n no number keyboard for the access code\n");
        return;
    }
    // UniqueConnection keeps repeated requests from connecting the pad twice, which would run
    // confirmString more than once for a single OK.
    connect(pad, &NumberKeyboard::sendKeyBoardUIDataToLineEdit, this,
            &AdvancedOption::confirmString, Qt::UniqueConnection);
    connect(pad, &QDialog::finished, this, &AdvancedOption::keyboardDone, Qt::UniqueConnection);
    awaitingCode_ = true;
    pad->label_show("key", "**********");
    pad->open();
}

void AdvancedOption::confirmString(QString text) {
    if (!awaitingCode_) return;
    awaitingCode_ = false;
    // awaitingCode_ is already cleared, so a wrong code needs a fresh press of the ageing button.
    if (!ageingAccessCodeMatches(text)) return;
    codeAccepted_ = true;
    on_Button_age_clicked();
    // Reset at once so the next press asks for the code again.
    codeAccepted_ = false;
}

// Closing the pad without OK stops this page from taking text the pad later sends for another
// page.
void AdvancedOption::keyboardDone() { awaitingCode_ = false; }
