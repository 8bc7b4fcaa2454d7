#pragma once
#include "core/param_image.h"
#include "ui/page.h"

class QFrame;
class QLabel;
class QPushButton;
class My_lineEdit;

// EDID settings (page 8): per input source the resolution and refresh rate
// the device announces to the source. Levels: 0 the four sources, 1 the
// edit panel (W, H, refresh, Cancel, Save), 2 choosing 30 or 60 Hz. A
// timing the input side could not announce is said on the panel and not
// stored.
class EDIDset : public Page {
    Q_OBJECT
public:
    enum Level { Sources = 0, Panel = 1, Refresh = 2 };
    enum Entry { EntryW = 0, EntryH, EntryRefresh, EntryCancel, EntrySave, EntryCount };

    explicit EDIDset(QWidget* parent = nullptr);
    ~EDIDset() override;

    int level() const { return level_; }
    // Level 0: list position of the source; 1, 2: the panel entry.
    int uiSelect() const { return ui_select_; }
    int source() const { return source_; }
    QString sourceLine(int listSeq) const;  // "HDMI1|1920x1080@60Hz"
    QString fieldText(int entry) const;     // W, H or refresh
    QString captionText() const;
    QString messageText() const;
    bool panelOpen() const;
    bool refreshIs60() const { return refresh60_; }

    void syncUpdate(int code) override;
    void language_changed() override;

public slots:
    void show_numberkeyboard_ui(QString text);
    void confirmString(QString text);
    void kel_button_ok_clicked();
    void kel_button_cancel_clicked();
    void on_Button_freq_clicked();

protected:
    int parentPageId() const override;
    void redrawParent() override;
    QVector<int> modeAlsoCloses() const override;
    bool handleKey(int key) override;

private:
    void setTexts();
    void source_init();
    void restyle();
    void kel_button_source_clicked(int listSeq);
    void okPressed();
    void closePanel();
    void openKeyboard(int entry);
    QWidget* entryWidget(int entry) const;

    struct SourceRow {
        QPushButton* button;
        QLabel* icon;
        QLabel* name;
        QLabel* timing;
    };
    QLabel* title_;
    SourceRow rows_[4];
    QFrame* panel_;
    QLabel* caption_;
    QLabel* captionW_;
    QLabel* captionH_;
    QLabel* captionRefresh_;
    My_lineEdit* lineEdit_W;
    My_lineEdit* lineEdit_H;
    QPushButton* refresh_;
    QLabel* message_;
    QPushButton* cancel_;
    QPushButton* save_;

    int level_ = Sources;
    int ui_select_ = 0;
    int source_ = 0;
    bool refresh60_ = true;
    My_lineEdit* g_lineedit = nullptr;  // the field the keyboard is editing
    ParamImage drawn_;
};

extern EDIDset* g_edidset;
