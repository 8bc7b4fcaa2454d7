#pragma once
#include <QObject>

// On a PC the panel keys come from the keyboard: arrows for Left and Right,
// Enter for OK, Escape for Back and M for Mode. Installed on the
// application, it turns those keys into the panel's key codes before any
// page sees them.
class PcKeyboard : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    static int panelKeyFor(int pcKey);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
