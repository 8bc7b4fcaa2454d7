#include "ui/lcd_touch.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <QWidget>

#include "core/global.h"
#include "hal/board.h"
#include "ui/page_registry.h"
#include "ui/panel_keys.h"

// The simulated board's knob delivers the panel keys by these codes.
static_assert(hal::knob::kLeft == PanelKey::Left && hal::knob::kRight == PanelKey::Right &&
                  hal::knob::kOk == PanelKey::Ok && hal::knob::kBack == PanelKey::Back &&
                  hal::knob::kMode == PanelKey::Mode,
              "knob codes and panel keys differ");

lcd_touch* lcd_touch::p_lcd_touch = nullptr;

lcd_touch* lcd_touch::pInstance() {
    if (!p_lcd_touch) p_lcd_touch = new lcd_touch();
    return p_lcd_touch;
}

bool lcd_touch::initialize() {
    if (knob_) return true;
    knob_ = hal::board().openKnob();
    if (!knob_ || !knob_->open() || knob_->fd() < 0) {
        debugPrint("\n knob device is not available\n");
        knob_.reset();
        return false;
    }
    notifier_ = new QSocketNotifier(knob_->fd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readEvents(); });
    return true;
}

// One key per wake-up: the descriptor stays readable while more wait, and
// the event loop runs in between, so a page a key closed is gone before the
// next key opens another (a burst of keys never holds dozens of pages).
void lcd_touch::readEvents() {
    uint32_t code = 0;
    if (knob_ && knob_->readEvent(code) && PanelKey::name(static_cast<int>(code)))
        deliverKey(static_cast<int>(code));
}

QWidget* lcd_touch::keyTarget() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* page = Pages::open(g_page_focus)) return page;
    return g_mainwindow;
}

void lcd_touch::deliverKey(int key) {
    // The press may change the page on screen; the release goes to the page
    // that has the key then, as on a real keyboard.
    if (QWidget* target = keyTarget()) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    }
    if (QWidget* target = keyTarget()) {
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    }
}
