#include "ui/startup_window.h"

#include <QVBoxLayout>

#include "core/app_tick.h"
#include "core/global.h"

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
    slot_update_timer_ticks();
}

void StartupWindow::slot_update_timer_ticks() {
    AppTick::onTick();
    // The label changes once a second; no need to repaint on every tick.
    if (G_timeTicks % 100 != 1) return;
    status_->setText(QString("Board: %1\nIP: %2\nTCP control port: %3\nUp: %4 s")
                         .arg(boardName_, g_str_ip)
                         .arg(g_port.load())
                         .arg(G_timeTicks / 100));
}
