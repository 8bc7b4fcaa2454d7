#pragma once
#include <QDialog>

#include "ui/page_registry.h"

class QFrame;
class QLabel;

// The home screen the panel starts on: LED size, brightness, contrast,
// sound, and what each of the four windows shows. OK, a touch or its
// button opens the main window; Mode opens the user modes.
class LockWindow : public QDialog, public Pages::Refreshable {
    Q_OBJECT
public:
    explicit LockWindow(QWidget* parent = nullptr);
    ~LockWindow() override;

    void para_init();
    void image_init();
    void syncUpdate(int code) override;
    void language_changed() override;
    void ip_changed();
    int volume_check() const;

    // What tests and the page tour look at.
    QString ledSizeText() const;
    QString windowName(int w) const;
    QString windowStatus(int w) const;
    bool windowFrozen(int w) const;

public slots:
    void on_main_Button_clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void ledSizeInit();
    void volumeInit();
    QLabel* icon(const char* name, QRect geometry);

    QLabel* label_led_;
    QLabel* label_bright_;
    QLabel* label_contrast_;
    QLabel* label_volume_;
    QLabel* label_IP_;
    QFrame* area_ = nullptr;
    QLabel* names_[4] = {};
    QLabel* status_[4] = {};
    QLabel* freeze_[4] = {};
    bool closing_ = false;
};
