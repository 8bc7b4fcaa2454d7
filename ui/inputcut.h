#pragma once
#include <QVector>

#include "core/param_image.h"
#include "ui/page.h"
#include "ui/source_items.h"

class QFrame;
class QLabel;
class QPushButton;
class My_lineEdit;

// Input crop (page 7): creates, edits and deletes the crops of a source.
//
// Levels: 0 the four sources, 1 the items of the chosen source (an add
// button, then its crops, six a page), 2 the panel adding a crop, 3 the
// panel editing one. The panel's fields are typed on the number keyboard.
class InputCut : public Page {
    Q_OBJECT
public:
    enum Level { Sources = 0, Items = 1, Adding = 2, Editing = 3 };
    // Focus order in the panel: the four fields, [Delete,] Cancel, OK.
    enum Field { FieldX = 0, FieldY, FieldW, FieldH };
    static constexpr int kItemsPerPage = 6;
    static constexpr int kColumns = 3;

    explicit InputCut(QWidget* parent = nullptr);
    ~InputCut() override;

    int level() const { return level_; }
    // Level 0: list position of the source; 1: the item; 2, 3: the panel entry.
    int uiSelect() const { return ui_select_; }
    int source() const { return source_; }
    int itemPage() const { return itemPage_; }
    int itemPageCount() const;
    int itemCount() const { return items_.size(); }
    QStringList shownItems() const;  // "name|timing" of the items on screen
    QString nameText() const;
    QString fieldText(int field) const;
    QString messageText() const;
    bool panelOpen() const;

    void syncUpdate(int code) override;
    void language_changed() override;

public slots:
    // A field was touched: the keyboard edits it.
    void show_numberkeyboard_ui(QString text);
    // The keyboard's result for the field being edited.
    void confirmString(QString text);

protected:
    int parentPageId() const override;
    void redrawParent() override;
    QVector<int> modeAlsoCloses() const override;
    bool handleKey(int key) override;

private:
    void setTexts();
    void source_name_update();
    void crop_source_num_update();
    void showItems();
    void restyle();
    void okPressed();
    void backPressed();
    void moveItemFocus(int step);
    void kel_button_source_clicked(int listSeq);
    void kel_button_input_clicked(int item);
    void kel_button_add_clicked();
    void kel_sel_info(int x, int y, int width, int height);
    void updateName();
    void kel_button_ok_clicked();
    void kel_button_cancel_clicked();
    void kel_button_delete_clicked();
    void para_changed_over();
    void openPanel(Level level);
    void closePanel();
    void openKeyboard(int field);
    // The panel's entries in focus order for the open level.
    QVector<QWidget*> panelEntries() const;
    // Where the crop being edited is now in its source's list (0: gone).
    int editedCropNumber() const;

    struct SourceButton {
        QPushButton* button;
        QLabel* icon;
        QLabel* name;
    };
    struct ItemSlot {
        QFrame* frame;
        QLabel* name;
        QLabel* timing;
        QLabel* addIcon;
        QPushButton* touch;
    };

    QLabel* title_;
    QLabel* caption_;
    QLabel* pageLabel_;
    SourceButton sources_[4];
    ItemSlot slots_[kItemsPerPage];
    QFrame* panel_;
    QLabel* nameLabel_;
    QLabel* fieldLabels_[4];
    My_lineEdit* fields_[4];
    QLabel* message_;
    QPushButton* deleteButton_;
    QPushButton* cancelButton_;
    QPushButton* okButton_;

    int level_ = Sources;
    int ui_select_ = 0;
    int source_ = 0;
    int itemPage_ = 0;
    int editItem_ = 0;  // item whose panel is open (0: adding)
    int editCropId_ = 0;
    int cropCount_[4] = {1, 1, 1, 1};
    QVector<SourceItem> items_;         // of source_
    My_lineEdit* g_lineedit = nullptr;  // the field the keyboard is editing
    ParamImage drawn_;
};

extern InputCut* g_inputcut;
