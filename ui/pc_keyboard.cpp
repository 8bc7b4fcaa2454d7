/*
 * Turns PC keys into panel keys. The filter sends a new key event with the panel code to the same
 * object and swallows the original. Keys without a mapping pass through unchanged.
 */
#include "ui/pc_keyboard.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include "ui/panel_keys.h"

int PcKeyboard::panelKeyFor(int pcKey) {
    switch (pcKey) {
        case Qt::Key_Left:
            return PanelKey::Left;
        case Qt::Key_Right:
            return PanelKey::Right;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return PanelKey::Ok;
        case Qt::Key_Escape:
            return PanelKey::Back;
        case Qt::Key_M:
            return PanelKey::Mode;
        default:
            return 0;
    }
}

bool PcKeyboard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    int panelKey = panelKeyFor(key->key());
    if (!panelKey) return false;
    // The auto-repeat flag is kept, so pages still ignore repeated releases. Modifiers and text
    // are dropped.
    QKeyEvent mapped(event->type(), panelKey, Qt::NoModifier, QString(), key->isAutoRepeat());
    // The mapped event passes through this filter again, but panelKeyFor gives 0 for panel codes,
    // so it goes through unchanged and does not loop.
    QCoreApplication::sendEvent(watched, &mapped);
    // True consumes the original PC key.
    return true;
}
