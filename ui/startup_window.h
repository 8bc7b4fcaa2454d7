#pragma once
#include <QLabel>
#include <QTimer>
#include <QWidget>

// The first window of the panel until the home screen exists: shows that the
// application is up, which board it drives, where the control port is, the
// canvas of the parameter image and, while one runs, the firmware update.
// It is the page on screen: para_sync refreshes it, and it follows the
// update indication (registers 9 and 10, uploads).
class StartupWindow : public QWidget {
    Q_OBJECT
public:
    explicit StartupWindow(const QString& boardName);
    ~StartupWindow() override;

    QString statusText() const { return status_->text(); }

private:
    void refresh();
    void showUpdating(bool updating);
    void updateStep();

    QLabel* status_;
    QString boardName_;
    bool updating_ = false;
    int dots_ = 2;
};
