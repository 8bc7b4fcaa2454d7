/*
 * Shows the ageing samples held in factoryage_log, kLinesPerPage lines a page, with AgeingLog's
 * error counters and five status bits. update_agelog is the one redraw path: it clamps the page,
 * then fills the log text, the page label, the counters and the coloured status names. The
 * constructor, language changes, every sync and both page buttons call it. Previous and Next wrap
 * around the pages.
 */
#include "ui/factoryage.h"

#include <QLabel>
#include <QPushButton>

#include "core/global.h"
#include "ui/ageing_log.h"
#include "ui/language.h"
#include "ui/page_ids.h"
#include "ui/page_registry.h"

factoryage* g_factoryage = nullptr;

factoryage::factoryage(QWidget* parent) : FormPage(PageId::FactoryAge, "factoryage", parent) {
    g_factoryage = this;
    log_ = addLabel(QRect(6, 28, 206, 180), 9, Qt::AlignLeft | Qt::AlignTop);
    log_->setObjectName("label_log");
    log_->setStyleSheet("color: rgb(255, 255, 255);font-family: monospace;");
    counters_ = addLabel(QRect(218, 30, 98, 80), 11, Qt::AlignLeft | Qt::AlignTop);
    counters_->setObjectName("label_counters");
    counters_->setWordWrap(true);
    for (int b = 0; b < 5; ++b) {
        // Two columns 50 px apart and rows 18 px apart: b = 4 lands at x 218, y 152.
        status_[b] = addLabel(QRect(218 + 50 * (b % 2), 116 + 18 * (b / 2), 48, 16), 11);
        status_[b]->setTextFormat(Qt::RichText);
    }
    pageLabel_ = addLabel(QRect(218, 172, 98, 18), 11, Qt::AlignCenter);
    prev_ = addButton("ButtonPriv", QRect(60, 210, 90, 26));
    next_ = addButton("ButtonNext", QRect(170, 210, 90, 26));
    addEntry(prev_, buttonSheets(), [this] { on_ButtonPriv_clicked(); });
    addEntry(next_, buttonSheets(), [this] { on_ButtonNext_clicked(); });
    // This page has no use for the notice.
    notice_->hide();
    language_changed();
    ageloginit();
}

factoryage::~factoryage() {
    if (g_factoryage == this) g_factoryage = nullptr;
}

void factoryage::language_changed() {
    setTitle(Language::pick("工厂老化", "Aging", "Заводское старение", "Lão hóa nhà máy"));
    prev_->setText(Language::pick("上一页", "Previous", "Назад", "Trước"));
    next_->setText(Language::pick("下一页", "Next", "Далее", "Tiếp"));
    update_agelog();
}

int factoryage::logPageCount() const {
    // Rounded up: 17 lines give (17 + 15) / 16 = 2 pages; an empty log gives 0.
    return (factoryage_log.size() + kLinesPerPage - 1) / kLinesPerPage;
}

void factoryage::ageloginit() {
    page_ = 0;
    update_agelog();
}

QStringList factoryage::shownLines() const {
    return factoryage_log.mid(page_ * kLinesPerPage, kLinesPerPage);
}

void factoryage::update_agelog() {
    const int pages = logPageCount();
    // Keeps the page valid after the log shrinks; with no pages it stays 0.
    if (page_ >= pages) page_ = pages > 0 ? pages - 1 : 0;
    if (factoryage_log.isEmpty()) {
        log_->setText(
            Language::pick("正在老化中...", "Ageing...", "Идёт старение...", "Đang lão hóa..."));
        pageLabel_->clear();
    } else {
        log_->setText(shownLines().join('\n'));
        pageLabel_->setText(QString("%1/%2").arg(page_ + 1).arg(pages));
    }
    counters_->setText(countersText());
    const uint8_t status = AgeingLog::lastStatus();
    // With no samples every status name shows red, whatever lastStatus returns.
    const bool sampled = !factoryage_log.isEmpty();
    for (int b = 0; b < 5; ++b) {
        // Bit b of the status set shows name b in green, clear shows it red.
        const QString format = sampled && (status & (1u << b)) ? "<font color = #00FF00 >%1</font>"
                                                               : "<font color = #FF0000 >%1</font>";
        status_[b]->setText(format.arg(AgeingLog::kStatusNames[b]));
    }
}

QString factoryage::countersText() const {
    const AgeingLog::Counters c = AgeingLog::counters();
    return QString("<3: %1\n<5: %2\n<10: %3\n<20: %4\n>=20: %5")
        .arg(c.diff3)
        .arg(c.diff5)
        .arg(c.diff10)
        .arg(c.diff20)
        .arg(c.diffmore);
}

QString factoryage::statusText(int bit) const {
    // A bit outside 0 to 4 gives an empty string.
    return bit >= 0 && bit < 5 ? status_[bit]->text() : QString();
}

void factoryage::syncUpdate(int code) {
    FormPage::syncUpdate(code);
    // Every sync code redraws, so new samples show without a key press.
    update_agelog();
}

void factoryage::on_ButtonNext_clicked() {
    const int pages = logPageCount();
    // Wraps: on page 2 of 3, (2 + 1) % 3 = 0.
    page_ = pages > 0 ? (page_ + 1) % pages : 0;
    update_agelog();
}

void factoryage::on_ButtonPriv_clicked() {
    const int pages = logPageCount();
    // Adding pages keeps the sum non-negative: page 0 of 3 gives (0 + 2) % 3 = 2.
    page_ = pages > 0 ? (page_ + pages - 1) % pages : 0;
    update_agelog();
}

int factoryage::parentPageId() const { return PageId::AdvancedOption; }

void factoryage::redrawParent() { Pages::redraw(PageId::AdvancedOption); }

QVector<int> factoryage::modeAlsoCloses() const { return {PageId::AdvancedOption, PageId::Option}; }

void registerFactoryAgePage() {
    Pages::registerFactory(PageId::FactoryAge,
                           [](QWidget* parent) -> QWidget* { return new factoryage(parent); });
}
