#pragma once
#include <QMainWindow>
#include <QPointer>

#include "ui/focus_ring.h"
#include "ui/page_registry.h"

class QLabel;
class QPushButton;
class QWidget;
class ModeWindow;

// The panel's main screen: four big buttons to the pages, the panel lock,
// and the tools pop-up (screen black, sound, calling and saving user
// modes). It is page 1; Back returns to the home screen.
class MainWindow : public QMainWindow, public Pages::Refreshable {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    void syncUpdate(int code) override;
    void language_changed() override;
    void para_init();
    void ip_changed();
    void menulist_init();

    // Stores user mode `slot` (0-15) to flash: 1 on success, else 0.
    int mode_file_write(int slot, int flag);
    void getagelog();
    void update_start();
    void update_over();
    // Back on the main screen: a new home screen on top (page 0).
    void showHome();

    // What tests and the page tour look at.
    int focusIndex() const;
    bool toolsShown() const;
    bool callState() const { return l_call_state; }
    bool saveState() const { return l_save_state; }
    int modeIndex() const { return modeIndex_; }
    bool lockShown() const { return l_lock_state; }
    bool tipPending() const { return tipPending_; }
    ModeWindow* modeWindow() const { return modeWindow_; }

public slots:
    void on_machinestate_clicked();
    void on_inputchoose_clicked();
    void on_custommode_clicked();
    void on_option_clicked();
    void on_Button_lock_clicked();
    void on_tools_clicked();
    void on_toolButton1_clicked();
    void on_toolButton2_clicked();
    void on_toolButton3_clicked();
    void on_toolButton4_clicked();
    void on_deletewidgetmode_clicked();
    void on_usermodesel_clicked(char direction);
    void kel_button_mode_clicked(int slot);
    void mode_window_close();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void mode_init();
    void showModeWindow();
    bool openPage(int id);
    void setToolImage(QPushButton* button, const char* name);
    int audioWindow() const;
    void updateStep();

    QPushButton* machinestate_;
    QPushButton* inputchoose_;
    QPushButton* custommode_;
    QPushButton* option_;
    QPushButton* Button_lock_;
    QPushButton* tools_;
    QWidget* toolsPopup_;
    QPushButton* toolButton_[4];
    QLabel* label_IP_;
    QLabel* ipIcon_;
    QLabel* pointer_;
    ModeWindow* modeWindow_ = nullptr;
    FocusRing mainRing_;
    FocusRing toolsRing_;
    bool l_lock_state = false;
    bool l_call_state = false;
    bool l_save_state = false;
    bool tipPending_ = false;
    int modeIndex_ = 0;
};
