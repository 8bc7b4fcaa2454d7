#pragma once
#include "ui/mode_preview.h"
#include "ui/page.h"

class QLabel;
class QPushButton;
class kelcontrol;

// User modes (page 4, shown without holding the other windows): browses the
// sixteen slots with a preview of what a stored one holds, and calls (Use)
// or deletes it. Browsing: Left/Right move over the slots, OK on a stored
// slot chooses among its buttons; there Left/Right move, OK runs the button
// and Back returns to browsing. A called mode whose layout the scaler
// cannot lay out is said on the page.
class CustomMode : public Page {
    Q_OBJECT
public:
    enum ButtonState { Browsing = 0, Choosing = 1 };
    enum Button { UseButton = 0, DeleteButton, MoreButton };

    explicit CustomMode(QWidget* parent = nullptr);
    ~CustomMode() override;

    int slot() const { return slot_; }
    int buttonState() const { return state_; }
    int focusedButton() const { return button_; }
    int buttonCount() const;
    bool selectorModifying() const;
    QString idText() const;
    QString messageText() const;
    const ModePreview& preview() const { return preview_; }
    QStringList shownTexts() const;  // every visible text of the preview

    // 1 when slot g_mode_select holds a stored mode.
    int get_mode_status() const;

    void syncUpdate(int code) override;
    void language_changed() override;

public slots:
    void on_Button_use_clicked();
    void on_Button_delete_clicked();

protected:
    int parentPageId() const override;
    void redrawParent() override;
    bool handleKey(int key) override;

private:
    void init();
    void menulist_init();
    void kel_button_mode_clicked(int slot);
    void kel_button_selinfo(int action, int button);
    void lcd_para_init();
    void image_para_init();
    void restyle();
    void leaveChoosing();
    void back();
    void setTexts();

    QLabel* title_;
    kelcontrol* selector_;
    QLabel* id_;
    QLabel* using_;
    QLabel* name_;
    QLabel* ledSize_;
    QLabel* picture_;
    QLabel* empty_;
    QLabel* windowMarks_[ModePreview::kWindows];
    QLabel* windowTexts_[ModePreview::kWindows];
    QLabel* osd_;
    QLabel* message_;
    QPushButton* buttons_[3];

    int slot_ = 0;
    int state_ = Browsing;
    int button_ = UseButton;
    int awaitedMode_ = 0;  // mode number called, not yet taken by the scaler
    ModePreview preview_;
};

extern CustomMode* g_custommode;
