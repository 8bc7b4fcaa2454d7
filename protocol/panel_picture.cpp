#include "protocol/panel_picture.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <vector>

namespace {

// When each top-level window was last shown or raised. Qt keeps no stacking
// order that every platform shares; the framebuffer puts the window shown
// or raised last on top, and so does this record.
class StackingOrder : public QObject {
public:
    using QObject::QObject;
    quint64 rank(QWindow* window) const { return ranks_.value(window, 0); }
    // Drops windows that are gone, so the record stays as small as the panel.
    void keepOnly(const QWindowList& live) {
        for (auto it = ranks_.begin(); it != ranks_.end();)
            it = live.contains(it.key()) ? std::next(it) : ranks_.erase(it);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::ZOrderChange) return false;
        QWindow* window = nullptr;
        if (object->isWindowType()) {
            window = static_cast<QWindow*>(object);
        } else if (object->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(object);
            if (widget->isWindow()) window = widget->windowHandle();
        }
        if (window && !window->parent()) ranks_[window] = ++shown_;
        return false;
    }

private:
    QHash<QWindow*, quint64> ranks_;
    quint64 shown_ = 0;
};

// Made with the application (GUI thread), before any window exists.
QPointer<StackingOrder> stacking;

void watchStacking() {
    QCoreApplication* app = QCoreApplication::instance();
    stacking = new StackingOrder(app);
    app->installEventFilter(stacking);
}

// The window's own picture: widgets draw themselves, other windows are
// taken from their backing store.
QPixmap pictureOf(QWindow* window, const QHash<QWindow*, QWidget*>& widgets) {
    if (QWidget* widget = widgets.value(window)) return widget->grab();
    QScreen* screen = window->screen();
    return screen ? screen->grabWindow(window->winId()) : QPixmap();
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watchStacking)

namespace PanelPicture {

QImage render() {
    QImage panel(kWidth, kHeight, QImage::Format_RGB32);
    panel.fill(Qt::black);
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return panel;
    QHash<QWindow*, QWidget*> widgets;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->windowHandle()) widgets.insert(widget->windowHandle(), widget);
    const QWindowList all = QGuiApplication::topLevelWindows();
    std::vector<QWindow*> shown;
    for (QWindow* window : all)
        if (window->isVisible() && window->type() != Qt::Desktop &&
            !(window->windowStates() & Qt::WindowMinimized))
            shown.push_back(window);
    if (stacking) {
        stacking->keepOnly(all);
        std::stable_sort(shown.begin(), shown.end(), [](QWindow* a, QWindow* b) {
            return stacking->rank(a) < stacking->rank(b);
        });
    }
    if (shown.empty()) return panel;
    // The main window covers the panel and everything else lies inside it.
    QPoint corner = shown.front()->geometry().topLeft();
    for (QWindow* window : shown) {
        corner.setX(std::min(corner.x(), window->x()));
        corner.setY(std::min(corner.y(), window->y()));
    }
    QPainter painter(&panel);
    for (QWindow* window : shown) {
        const QPixmap picture = pictureOf(window, widgets);
        if (!picture.isNull()) painter.drawPixmap(window->geometry().topLeft() - corner, picture);
    }
    return panel;
}

}  // namespace PanelPicture
