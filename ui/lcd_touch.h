#pragma once
#include <QObject>
#include <memory>

#include "hal/knob_device.h"

class QSocketNotifier;
class QWidget;

// The rotary knob device of the board. Each event it delivers is logged;
// an event that is one of the panel keys (as the simulated board's knob
// delivers them) is pressed and released on the page on screen.
class lcd_touch : public QObject {
    Q_OBJECT
public:
    static lcd_touch* pInstance();
    static lcd_touch* p_lcd_touch;

    // Opens the knob device; in the GUI thread, once the application exists.
    bool initialize();
    bool lcd_touch_init() { return initialize(); }
    // Touch detection is not used on this panel.
    int lcd_touch_detect() const { return -1; }
    void auto_timeout_back() {}

    // Presses and releases `key` on the page on screen.
    static void deliverKey(int key);
    // The widget that gets the panel keys now.
    static QWidget* keyTarget();

private:
    lcd_touch() = default;
    void readEvents();
    std::unique_ptr<hal::KnobDevice> knob_;
    QSocketNotifier* notifier_ = nullptr;
};
