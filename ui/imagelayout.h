#pragma once
#include "core/param_image.h"
#include "ui/page.h"

class QComboBox;
class QFrame;
class QLabel;

// Screen layout (page 9): steps through the four display windows and shows
// each one's state, name, source, position, size, mirror mode and
// dot-by-dot mode. It only reads the parameter image.
class ImageLayout : public Page {
    Q_OBJECT
public:
    static constexpr int kWindows = 4;
    enum Field { FieldX = 0, FieldY, FieldW, FieldH };

    explicit ImageLayout(QWidget* parent = nullptr);
    ~ImageLayout() override;

    int window() const { return window_; }
    QString stateText() const;
    QString nameText() const;
    QString sourceText() const;
    QString fieldText(int field) const;
    // The picture each mirror label shows (":/png/mirror<n>_<on|off>.png").
    QString mirrorImage(int mode) const;
    int dotByDotEntry() const;
    QString dotByDotText(int entry) const;

    void image_init();
    void image_para_update();
    // Shows `mode` (0-3) as the mirror mode; any other leaves the pictures.
    void mirror_select(int mode);

    void syncUpdate(int code) override;
    void language_changed() override;

protected:
    int parentPageId() const override;
    void redrawParent() override;
    QVector<int> modeAlsoCloses() const override;
    bool handleKey(int key) override;

private:
    void setTexts();
    void selectWindow(int window);

    QLabel* title_;
    QLabel* tiles_[kWindows];
    QFrame* frame_;
    QLabel* state_;
    QLabel* name_;
    QLabel* source_;
    QLabel* fieldCaptions_[4];
    QLabel* fields_[4];
    QLabel* mirrorCaption_;
    QLabel* mirrors_[4];
    QLabel* dbdCaption_;
    QComboBox* dbd_;
    int window_ = 0;
    ParamImage drawn_;
};

extern ImageLayout* g_imagelayout;
