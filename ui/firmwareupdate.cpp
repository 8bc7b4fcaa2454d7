/*
 * Shows a modal, frameless window over the panel during a firmware update: a title with cycling
 * dots, a marker sliding down toward a target image, and a progress line and bar from
 * UsbUpgrade::progress. update_time_deal derives all animation from the ticks since restart and
 * redraws only what changed. firmware_update_start keeps at most one window through the QPointer
 * shown. firmware_update_over calls finish, which sets finishing_ so that closeEvent and reject
 * let the window close, then deletes it later. Until then keys, close and reject are all
 * swallowed.
 */
#include "ui/firmwareupdate.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPointer>

#include "core/global.h"
#include "core/utils.h"
#include "ledout/usb_upgrade.h"
#include "ui/language.h"
#include "ui/panel_keys.h"

namespace {
constexpr int kTitlePixels = 18;
constexpr int kProgressPixels = 13;
constexpr int kBarWidth = 240;

// A QPointer, so it reads null once the window is deleted.
QPointer<FirmwareUpdate> shown;

void setPixelSize(QWidget* widget, int pixels) {
    QFont font = widget->font();
    font.setPixelSize(pixels);
    widget->setFont(font);
}
}  // namespace

FirmwareUpdate::FirmwareUpdate(QWidget* parent) : QDialog(parent) {
    setObjectName("FirmwareUpdate");
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(320, 240);
    setModal(true);
    setStyleSheet("QDialog{background-color: rgb(16, 16, 28);}");
    // Laid over the parent's top-left corner.
    if (parent) move(parent->geometry().topLeft());

    title_ = new QLabel(this);
    title_->setObjectName("label_updating");
    title_->setStyleSheet("color: rgb(255, 255, 255);");
    title_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setPixelSize(title_, kTitlePixels);

    marker_ = new QLabel(this);
    marker_->setObjectName("label_marker");
    marker_->setPixmap(QPixmap(Language::plainImage("update_marker")));
    marker_->setGeometry(148, kMarkerTop, 24, 24);
    target_ = new QLabel(this);
    target_->setPixmap(QPixmap(Language::plainImage("update_target")));
    target_->setGeometry(136, kMarkerBottom + 28, 48, 48);

    progress_ = new QLabel(this);
    progress_->setObjectName("label_progress");
    progress_->setGeometry(10, 196, 300, 18);
    progress_->setAlignment(Qt::AlignCenter);
    progress_->setStyleSheet("color: rgb(255, 255, 255);");
    setPixelSize(progress_, kProgressPixels);
    bar_ = new QFrame(this);
    bar_->setGeometry((320 - kBarWidth) / 2, 220, kBarWidth, 6);
    bar_->setStyleSheet("background-color: rgb(33, 36, 53); border-radius:3px;");
    barFill_ = new QFrame(bar_);
    barFill_->setStyleSheet("background-color: rgb(71, 119, 255); border-radius:3px;");
    // Hidden until showProgress has text to show.
    progress_->hide();
    bar_->hide();

    restart();
}

void FirmwareUpdate::restart() {
    startedAt_ = G_timeTicks.load();
    dots_ = 0;
    update_time_deal();
}

void FirmwareUpdate::update_time_deal() {
    // From the clock, not from counting calls: a late tick skips a step
    // instead of slowing the window down.
    const uint32_t elapsed = Utils::getTimeSpace(startedAt_);
    // Cycles 2, 3, 4 dots: elapsed / kDotTicks % 3 gives 0 to 2.
    const int dots = 2 + static_cast<int>(elapsed / kDotTicks % 3);
    // Only a change of dot count touches the title.
    if (dots != dots_) showTitle(dots);
    const int span = kMarkerBottom - kMarkerTop + 1;
    // The marker walks from kMarkerTop to kMarkerBottom inclusive, then starts at the top again.
    const int y = kMarkerTop + static_cast<int>(elapsed / kMarkerTicks % span);
    if (y != marker_->y()) marker_->move(marker_->x(), y);
    showProgress();
}

void FirmwareUpdate::showTitle(int dots) {
    dots_ = dots;
    const QString base = Language::current() == Language::Chinese
                             ? QStringLiteral("升级中，请勿断电 ")
                             : QStringLiteral("Updating ");
    // Placed for the longest text, so the words stay put while the dots change.
    const int width = QFontMetrics(title_->font()).horizontalAdvance(base + "....") + 4;
    // Centred in the 320 px width.
    title_->setGeometry((320 - width) / 2, 16, width, 30);
    title_->setText(base + QString(dots, '.'));
}

void FirmwareUpdate::showProgress() {
    const UsbUpgrade::Progress progress = UsbUpgrade::progress();
    QString text;
    if (progress.running) {
        text = QString("%1%").arg(progress.percent);
        if (!progress.item.isEmpty()) text = progress.item + "  " + text;
    }
    // Unchanged text leaves the label and bar untouched; the percent is part of the text, so the
    // bar never goes stale.
    if (text == shownProgress_) return;
    shownProgress_ = text;
    progress_->setText(text);
    progress_->setVisible(!text.isEmpty());
    bar_->setVisible(!text.isEmpty());
    // Fill proportional to percent: 50 % gives 240 * 50 / 100 = 120 px.
    barFill_->setGeometry(0, 0, kBarWidth * progress.percent / 100, bar_->height());
}

QString FirmwareUpdate::titleText() const { return title_->text(); }
int FirmwareUpdate::markerY() const { return marker_->y(); }
QString FirmwareUpdate::progressText() const { return shownProgress_; }

void FirmwareUpdate::finish() {
    // Set before close so that closeEvent accepts it.
    finishing_ = true;
    close();
    deleteLater();
}

// Every key is held: the update must run to its end.
void FirmwareUpdate::keyPressEvent(QKeyEvent* event) {
    PanelKey::logPress(event->key(), "FirmwareUpdate");
    // Accepted so no key reaches the panel behind the window.
    event->accept();
}

void FirmwareUpdate::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

void FirmwareUpdate::closeEvent(QCloseEvent* event) {
    if (finishing_)
        event->accept();
    else
        event->ignore();
}

void FirmwareUpdate::reject() {
    // Escape and other rejects are ignored until finish.
    if (finishing_) QDialog::reject();
}

void firmware_update_start(QWidget* panel) {
    // Reuses a window that is still open; without a panel it sits over g_mainwindow.
    if (!shown) shown = new FirmwareUpdate(panel ? panel : g_mainwindow);
    shown->show();
    shown->raise();
}

void firmware_update_over() {
    if (shown) shown->finish();
    // Cleared at once because deleteLater only deletes the window later.
    shown = nullptr;
}

FirmwareUpdate* firmwareUpdateWindow() { return shown.data(); }
