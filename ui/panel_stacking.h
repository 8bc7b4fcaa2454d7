#pragma once
#include <QObject>

// Whatever the panel shows goes on top and takes the keyboard. The box's
// framebuffer puts a window on top when it is shown; an X server with no
// window manager (the virtual display a PC shows through VNC) leaves it
// where it is in the stack: below the windows mapped after it, and the
// number pad, mapped once, below every page opened after its first use.
// Installed on the application, it raises and activates every top-level
// window as it is shown, so every platform stacks the panel alike.
class PanelStacking : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
