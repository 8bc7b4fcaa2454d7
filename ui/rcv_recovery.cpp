/*
 * Runs the receiving-card recovery page. Two buttons start a check or recovery job on the
 * fpga_manage recovery job, and a rich-text label lists what the job found. A start shows the
 * shared progress ring and routes RcvRecoveryReport progress to QRoundBarSync. The page's own
 * progress slot rebuilds the list at 100 or more. Neither button starts anything while a job is
 * busy or any ring is shown, and a refused start closes the ring at once.
 */
#include "ui/rcv_recovery.h"

#include <QLabel>
#include <QPushButton>

#include "core/global.h"
#include "ledout/fpga_manage.h"
#include "ledout/rcv_recovery_job.h"
#include "ui/language.h"
#include "ui/page_ids.h"
#include "ui/qroundprogressbar.h"
#include "ui/ui_globals.h"

rcv_recovery* g_rcv_recovery = nullptr;

namespace {
// Each entry holds the button's object name and its captions in four languages, which textOf turns
// into the current caption.
const MenuPage::TextEntry kCheck{"Button_check", "检测", "Check", "Проверка", "Kiểm tra"};
const MenuPage::TextEntry kRecovery{"Button_recovery", "恢复", "Recovery", "Восстановить",
                                    "Phục hồi"};
// This colour marks warnings and the leading word of each found card.
constexpr const char* kRed = "#ff5050";
}  // namespace

rcv_recovery::rcv_recovery(QWidget* parent)
    : MenuPage(PageId::RcvRecovery, "rcv_recovery", parent) {
    g_rcv_recovery = this;
    check_ = makeButton(kCheck.name, QRect(20, 40, 130, 44));
    recovery_ = makeButton(kRecovery.name, QRect(170, 40, 130, 44));
    addEntry(check_, menuSheets(), [this] { on_Button_check_clicked(); });
    addEntry(recovery_, menuSheets(), [this] { on_Button_recovery_clicked(); });

    list_ = new QLabel(this);
    list_->setObjectName("label_list");
    list_->setGeometry(10, 92, 300, 108);
    list_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    list_->setWordWrap(true);
    list_->setTextFormat(Qt::RichText);
    list_->setStyleSheet("color: rgb(255, 255, 255);");
    QFont font = list_->font();
    font.setPixelSize(13);
    list_->setFont(font);

    // The jobs run in the manager thread; their progress arrives queued.
    connect(RcvRecoveryReport::instance(), &RcvRecoveryReport::sig_qround_bar_update, this,
            &rcv_recovery::progress);
    // listAgain also refreshes packages_ from the recovery folder, so the page is filled when it
    // opens.
    listAgain();
    language_changed();
}

rcv_recovery::~rcv_recovery() {
    if (g_rcv_recovery == this) g_rcv_recovery = nullptr;
}

void rcv_recovery::language_changed() {
    setTitle(Language::pick("接收卡自恢复", "Rcv recovery", "Самовосстановление карт",
                            "Thẻ nhận tự phục hồi"));
    check_->setText(textOf(kCheck));
    recovery_->setText(textOf(kRecovery));
    listAgain();
}

void rcv_recovery::syncUpdate(int code) {
    MenuPage::syncUpdate(code);
    // The manager thread owns the job descriptor: its identity answer is read
    // through the job.
    const int answered = fpga_manage::pInstance()->recoveryJob().lastAnswer();
    // The list is rebuilt on code 99, or when the job's last answer is below 65535 and not 255.
    // Every other code goes only through MenuPage.
    if (code == 99 || (answered < 65535 && answered != 255)) listAgain();
}

bool rcv_recovery::jobRunning() const {
    // Any non-zero busy() value counts as running.
    return fpga_manage::pInstance()->recoveryJob().busy() != 0;
}

void rcv_recovery::showRing() {
    create_qround_bar(this);
    // UniqueConnection stops repeated starts from connecting para_sync again, which would deliver
    // each percentage several times.
    connect(RcvRecoveryReport::instance(), &RcvRecoveryReport::sig_qround_bar_update,
            QRoundBarSync::instance(), &QRoundBarSync::para_sync, Qt::UniqueConnection);
}

void rcv_recovery::on_Button_check_clicked() {
    // The ring test also blocks a start while another page's job, such as smart mapping, holds the
    // ring.
    if (jobRunning() || g_qround_bar) return;
    listAgain();
    showRing();
    // Sending 100 to para_sync closes the freshly shown ring, so the buttons work again.
    if (!fpga_manage::pInstance()->recoveryJob().start(RcvRecoveryJob::kCheckKind))
        QRoundBarSync::instance()->para_sync(100);
}

void rcv_recovery::on_Button_recovery_clicked() {
    if (jobRunning() || g_qround_bar) return;
    // With no items from a check there is nothing to replay, so focus moves to Check instead.
    if (fpga_manage::pInstance()->recoveryJob().items().isEmpty()) {
        ring_.setIndex(CheckEntry);  // nothing to recover: check first
        return;
    }
    showRing();
    if (!fpga_manage::pInstance()->recoveryJob().start(RcvRecoveryJob::kRecoveryKind))
        QRoundBarSync::instance()->para_sync(100);
}

void rcv_recovery::progress(int percent) {
    // Only a job's end matters here; the list is rebuilt from the job's items.
    if (percent >= 100) listAgain();
}

QString rcv_recovery::listText() const { return list_->text(); }

void rcv_recovery::listAgain() {
    RcvRecoveryJob& job = fpga_manage::pInstance()->recoveryJob();
    // The folder is rescanned before its file list is read into packages_.
    job.store().get_dir_file(rcvRecovery::kRecoveryDir);
    packages_ = job.store().recoveryFiles();
    // A Failed state puts a red warning about the unreadable package at the top.
    const auto state = fpga_manage::pInstance()->rcv_recovery_state.load();
    QStringList lines;
    if (state == RcvRecoveryJob::Failed) {
        lines << QString("<span style='color:%1'>%2</span>")
                     .arg(kRed, Language::pick("恢复文件无法读取!",
                                               "The recovery package cannot be read!",
                                               "Файл восстановления не читается!",
                                               "Không đọc được tệp phục hồi!"));
    }
    const auto items = job.items();
    for (const RcvRecoveryJob::Item& it : items) {
        // Screen, port and card are shown counted from 1, so screen 0, port 2, card 5 reads
        // "Screen 1 LED 3 Rcv 6".
        lines << QString("<span style='color:%1'>%2</span> %3%4 %5%6 %7%8")
                     .arg(kRed, Language::pick("发现", "Find", "Найдено", "Tìm thấy"),
                          Language::pick("屏幕", "Screen ", "Экран ", "Màn hình "))
                     .arg(it.screen + 1)
                     .arg(Language::pick("网口", "LED ", "Порт ", "Cổng "))
                     .arg(it.port + 1)
                     .arg(Language::pick("接收卡", "Rcv ", "Карта ", "Thẻ "))
                     .arg(it.card + 1);
    }
    // The all-clear line appears only with no items and no failure, so a failure never reads as
    // nothing to update.
    if (items.isEmpty() && state != RcvRecoveryJob::Failed)
        lines << Language::pick(
            "暂无接收卡需要更新!", "No receiving cards that need to be updated!",
            "Обновление принимающих карт не требуется!", "Chưa có thẻ nhận nào để cập nhật!");
    // The lines are joined with <br> because the label renders rich text.
    list_->setText(lines.join("<br>"));
}

int rcv_recovery::parentPageId() const { return PageId::AdvancedOption; }

void rcv_recovery::redrawParent() { Pages::redraw(PageId::AdvancedOption); }

QVector<int> rcv_recovery::modeAlsoCloses() const {
    // Leaving by a mode change also closes the advanced-option and option pages.
    return {PageId::AdvancedOption, PageId::Option};
}

void registerRcvRecoveryPage() {
    Pages::registerFactory(PageId::RcvRecovery,
                           [](QWidget* parent) -> QWidget* { return new rcv_recovery(parent); });
}
