/*
 * Watches Show events and leaves them unconsumed. Each top-level window other than a popup or
 * tooltip is raised and then activated. Raising is skipped on the offscreen platform.
 */
#include "ui/panel_stacking.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

bool PanelStacking::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow() || widget->windowType() == Qt::Popup ||
        widget->windowType() == Qt::ToolTip)
        return false;
    // Qt's offscreen platform keeps no stack (and warns at every raise).
    static const bool stacked = QGuiApplication::platformName() != "offscreen";
    if (stacked) widget->raise();
    widget->activateWindow();
    return false;
}
