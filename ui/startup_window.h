#pragma once
#include <QLabel>
#include <QWidget>

// The first window of the panel until the home screen exists: shows that the
// application is up, which board it drives and where the control port is.
class StartupWindow : public QWidget {
    Q_OBJECT
public:
    explicit StartupWindow(const QString& boardName);

public slots:
    void slot_update_timer_ticks();

private:
    QLabel* status_;
    QString boardName_;
};
