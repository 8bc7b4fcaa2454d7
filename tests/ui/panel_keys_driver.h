#pragma once
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QString>
#include <QWidget>
#include <ostream>

#include "ui/lcd_touch.h"
#include "ui/panel_keys.h"

// Texts in test failures as text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// Drives panel widgets under Qt's offscreen platform the way the panel does:
// a key press and release on the window that has the input.
namespace panel_test {

inline void ensureApplication() {
    if (QApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "ui_panel_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
}

// Pages and the number pad are modal: the last one shown takes the keys.
inline QWidget* top() { return QApplication::activeModalWidget(); }

// Closed pages delete themselves later; let that happen now.
inline void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

inline void sendKey(QWidget* target, int key) {
    if (!target) return;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
    settle();
}

// "L", "R", "O", "B", "M" for Left, Right, OK, Back, Mode.
inline int keyOf(QChar c) {
    switch (c.toLatin1()) {
        case 'L':
            return PanelKey::Left;
        case 'R':
            return PanelKey::Right;
        case 'O':
            return PanelKey::Ok;
        case 'B':
            return PanelKey::Back;
        case 'M':
            return PanelKey::Mode;
        default:
            return 0;
    }
}

// Sends every key letter of `keys` (spaces ignored) where the panel sends
// its keys: the modal window on top, else the page on screen.
inline void type(const QString& keys) {
    for (QChar c : keys) {
        if (int key = keyOf(c)) {
            lcd_touch::deliverKey(key);
            settle();
        }
    }
}

}  // namespace panel_test
