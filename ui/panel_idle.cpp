/*
 * Runs two single-shot timers held by one instance for the whole application. Any key release,
 * mouse press or touch on a widget restarts both timers, and settingsChanged restarts them with
 * the new tick counts. When the back timer fires, backToHome closes every page above Main and
 * shows home. If a job is running, it waits again instead. When the lock timer fires, it sets the
 * panel lock parameter and then goes home.
 */
#include "ui/panel_idle.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include "core/global.h"
#include "core/image_map.h"
#include "core/kelrampara.h"
#include "core/tick_clock.h"
#include "ledout/fpga_manage.h"
#include "ledout/usb_upgrade.h"
#include "ui/mainwindow.h"
#include "ui/numberkeyboard.h"
#include "ui/page_ids.h"
#include "ui/page_registry.h"
#include "ui/ui_globals.h"

PanelIdle* PanelIdle::instance_ = nullptr;

PanelIdle::PanelIdle(QObject* parent) : QObject(parent) {
    // Each timer fires once per idle period. Only new input or a settings change starts it again.
    back_.setSingleShot(true);
    lock_.setSingleShot(true);
    connect(&back_, &QTimer::timeout, this, [] { backToHome(); });
    connect(&lock_, &QTimer::timeout, this, [] { autoLock(); });
}

PanelIdle::~PanelIdle() {
    if (instance_ == this) instance_ = nullptr;
}

PanelIdle* PanelIdle::install() {
    if (!instance_ && qApp) {
        // Parented to the application so it is deleted with it. The destructor then clears
        // instance_.
        instance_ = new PanelIdle(qApp);
        qApp->installEventFilter(instance_);
        // Started at once, so the waits count from install even before any input arrives.
        instance_->restart();
    }
    return instance_;
}

void PanelIdle::settingsChanged() {
    if (instance_) instance_->restart();
}

void PanelIdle::restart() {
    auto arm = [](QTimer& timer, uint32_t ticks) {
        // A count of zero turns that time-out off.
        if (ticks == 0) {
            timer.stop();
            return;
        }
        // Ticks are turned into milliseconds with TickClock::kTickMs, because QTimer takes
        // milliseconds.
        timer.start(static_cast<int>(ticks * TickClock::kTickMs));
    };
    arm(back_, g_back_to_mainwindow_time);
    arm(lock_, g_auto_lock_time);
}

bool PanelIdle::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin:
            // One key reaches several objects; the first of them restarts the waits.
            if (watched->isWidgetType()) restart();
            break;
        default:
            break;
    }
    // Always false: the filter only watches, and every event still reaches its target.
    return false;
}

namespace {
// An update or a receiving-card job shows its progress on its page: the
// panel stays where it is until it ends.
bool workInProgress() {
    fpga_manage* fpga = fpga_manage::p_fpga_manage;
    return g_update_flag || UsbUpgrade::running() || (fpga && fpga->job_active());
}
}  // namespace

void PanelIdle::backToHome() {
    // On the home screen nothing happens, and the timer stays stopped until the next input.
    if (g_page_focus == PageId::Home) return;
    if (workInProgress()) {
        // Waits a full period again and then checks once more whether the job has ended.
        if (instance_) instance_->restart();
        return;
    }
    if (g_numberkeyboard && g_numberkeyboard->isVisible()) g_numberkeyboard->hide();
    // Starts above Main, so only pages opened from the main window are closed.
    for (int id = PageId::Main + 1; id < PageId::Count; ++id)
        if (QWidget* page = Pages::open(id)) page->close();
    if (auto* main = qobject_cast<MainWindow*>(g_mainwindow)) main->showHome();
}

void PanelIdle::autoLock() {
    KelRamPara* ram = KelRamPara::pInstance();
    // The lock is written, and para_init run, only when the lock is not already 1. The panel goes
    // home in both cases.
    if (ram->get(ImageMap::kPanelLock) != 1) {
        // As the lock button writes it: no scaler work in it.
        ram->set(ImageMap::kPanelLock, 1);
        if (auto* main = qobject_cast<MainWindow*>(g_mainwindow)) main->para_init();
    }
    backToHome();
}
