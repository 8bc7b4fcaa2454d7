/*
 * Shows board, IP address, control port, canvas size and an update indicator until the home page
 * exists. The constructor installs three callbacks: a page refresher for pages 0 and 1, an update
 * listener, and a timed duty that animates the dots. The destructor clears all three, so none can
 * reach a deleted window. Each path ends in refresh, which rebuilds the whole status text.
 */
#include "ui/startup_window.h"

#include <QVBoxLayout>

#include "core/global.h"
#include "core/kelrampara.h"
#include "core/syncupdate.h"
#include "core/timed_duties.h"
#include "core/update_indication.h"

namespace {
// The dot count is 2 + (ticks / 100 % 3): ticks 0–99 give 2, 100–199 give 3, 200–299 give 4, then
// 2 again.
constexpr int kDotTicks = 100;  // the update line's dots change once a second
}

StartupWindow::StartupWindow(const QString& boardName) : boardName_(boardName) {
    setFixedSize(320, 240);
    setWindowTitle("kelR27N");
    setStyleSheet("background:#101820; color:#e0e8f0;");
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel("LED video processor", this);
    title->setStyleSheet("font-size:18px; font-weight:bold;");
    status_ = new QLabel(this);
    status_->setWordWrap(true);
    status_->setStyleSheet("font-size:14px;");
    layout->addWidget(title);
    layout->addWidget(status_, 1);

    // The pages 0 (home) and 1 (main) are this window until they exist.
    SyncUpdate::pInstance()->setPageRefresher([this](int page, int) {
        if (page <= 1) refresh();
    });
    // Called in the thread that changed the state: the label is changed in ours.
    UpdateIndication::setListener([this](bool updating) {
        QMetaObject::invokeMethod(
            this, [this, updating] { showUpdating(updating); }, Qt::QueuedConnection);
    });
    TimedDuties::setUpdatePage([this] { updateStep(); });
    // The listener reports only changes, so the state at construction is read from the global
    // flag.
    updating_ = g_update_flag != 0;
    refresh();
}

StartupWindow::~StartupWindow() {
    SyncUpdate::pInstance()->setPageRefresher(nullptr);
    UpdateIndication::setListener(nullptr);
    TimedDuties::setUpdatePage(nullptr);
}

void StartupWindow::refresh() {
    // With no parameter image yet, the canvas line shows "-".
    const KelRamPara* image = KelRamPara::p_kelrampara_config;
    QString canvas = image ? QString("%1 × %2")
                                 .arg(image->get(ImageMap::kLedWidth))
                                 .arg(image->get(ImageMap::kLedHeight))
                           : QString("-");
    // Nothing here changes by itself: an idle panel is not redrawn.
    QString text = QString("Board: %1\nIP: %2\nTCP control port: %3\nCanvas: %4")
                       .arg(boardName_, g_str_ip)
                       .arg(g_port.load())
                       .arg(canvas);
    // The dots appear only while an update runs; dots_ keeps its last count between updates.
    if (updating_) text += "\nUpdating " + QString(dots_, '.');
    status_->setText(text);
}

void StartupWindow::showUpdating(bool updating) {
    updating_ = updating;
    refresh();
}

void StartupWindow::updateStep() {
    int dots = 2 + static_cast<int>(G_timeTicks / kDotTicks % 3);
    // Redraws only when the count changes, at most once per 100 ticks however often the duty runs.
    if (dots == dots_) return;
    dots_ = dots;
    refresh();
}
