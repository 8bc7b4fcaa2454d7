#pragma once
#include <QObject>
#include <QTimer>

// The panel's two time-outs: after g_back_to_mainwindow_time ticks without
// a key or a touch the open pages close and the home screen shows; after
// g_auto_lock_time ticks the panel lock goes on as well. Each is a timer
// started again by every key and touch, so nothing runs while the panel is
// in use and nothing polls while it is not.
class PanelIdle : public QObject {
    Q_OBJECT
public:
    // Watches the application's input from now on (GUI thread, once).
    static PanelIdle* install();
    static PanelIdle* instance() { return instance_; }
    // The time-outs changed: both waits start again with the new values.
    static void settingsChanged();

    bool backPending() const { return back_.isActive(); }
    bool lockPending() const { return lock_.isActive(); }
    int backRemainingMs() const { return back_.remainingTime(); }

    // What the two time-outs do (also for tests).
    static void backToHome();
    static void autoLock();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit PanelIdle(QObject* parent);
    ~PanelIdle() override;
    void restart();

    QTimer back_;
    QTimer lock_;
    static PanelIdle* instance_;
};
