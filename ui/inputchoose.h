#pragma once
#include <QVector>

#include "core/param_image.h"
#include "ui/page.h"
#include "ui/source_items.h"

class QFrame;
class QLabel;
class QPushButton;

// Input selection (page 3): picks for one of the shown windows a source and
// either the whole source or one of its crops.
//
// Three levels: 0 the windows row (then "Input intercept" and "EDID
// Settings"), 1 the four sources, 2 the items of the chosen source.
class InputChoose : public Page {
    Q_OBJECT
public:
    enum Level { Windows = 0, Sources = 1, Items = 2 };
    static constexpr int kWindows = 4;  // windows the panel offers
    static constexpr int kItemsPerPage = 3;
    static constexpr int kCropEntry = 4;  // focus index of "Input intercept"
    static constexpr int kEdidEntry = 5;  // focus index of "EDID Settings"

    explicit InputChoose(QWidget* parent = nullptr);
    ~InputChoose() override;

    int level() const { return level_; }
    // Level 0: listed window 0 .. n-1, 4, 5; level 1: list position of the
    // source; level 2: the item of the source.
    int uiSelect() const { return ui_select_; }
    int selectedWindow() const { return window_; }
    int selectedSource() const { return source_; }
    int itemPage() const { return itemPage_; }
    int itemPageCount() const;
    int itemCount() const { return items_.size(); }
    QVector<int> listedWindows() const { return listed_; }
    QString windowText(int window) const;
    // "name|timing" of the items on screen, "|Using" added to the one in use.
    QStringList shownItems() const;

    void syncUpdate(int code) override;
    void language_changed() override;

protected:
    int parentPageId() const override;
    void redrawParent() override;
    bool handleKey(int key) override;

private:
    void initMenu();
    void initSource();
    void image_select();
    void source_current_check();
    void source_check_update();
    void crop_source_num_update();
    void input_source_changed(int window);
    void restyle();
    void moveWindowFocus(int step);
    void moveSourceFocus(int step);
    void moveItemFocus(int step);
    void selectListedWindow(int position);
    void showSource(int listSeq);
    void okPressed();
    void backPressed();
    void assignItem(int item);
    void kel_button_inputcut_clicked();
    void kel_button_EDID_clicked();
    void windowTouched(int position);
    void sourceTouched(int listSeq);
    void itemTouched(int slot);
    void refreshAll();
    void setTexts();

    struct WindowEntry {
        QLabel* label;
        QLabel* mark;
        QLabel* text;
        QPushButton* touch;
    };
    struct SourceRow {
        QPushButton* button;
        QLabel* icon;
        QLabel* name;
    };
    struct ItemSlot {
        QFrame* frame;
        QLabel* name;
        QLabel* timing;
        QLabel* badge;
        QPushButton* touch;
    };

    WindowEntry windows_[kWindows];
    QFrame* windowFrame_;
    QPushButton* cropEntry_;
    QPushButton* edidEntry_;
    QLabel* cropEntryText_;
    QLabel* edidEntryText_;
    QLabel* title_;
    QLabel* pageLabel_;
    SourceRow sources_[4];
    ItemSlot slots_[kItemsPerPage];

    int level_ = Windows;
    int ui_select_ = 0;
    int window_ = 0;
    int source_ = 0;
    int itemPage_ = 0;
    QVector<int> listed_;
    QVector<SourceItem> items_;  // of source_
    int cropCount_[4] = {1, 1, 1, 1};
    ParamImage drawn_;  // the image as this page last drew it
};

extern InputChoose* g_inputchoose;
