#pragma once
#include "ui/form_page.h"

class QComboBox;
class QLabel;

// Other settings (page 17): which window's sound plays and whether it is
// on, the switch effect between sources, projection, the WiFi access point
// and dot-by-dot display. OK on a box starts changing it, OK again applies.
class othersetup : public FormPage {
    Q_OBJECT
public:
    enum Entry {
        VolumeWindow,
        VolumeOnOff,
        SwitchMode,
        Projection,
        WifiState,
        DotByDot,
        EntryCount
    };
    enum Row { VolumeRow, SwitchRow, ProjectionRow, WifiRow, DbdRow, RowCount };
    static constexpr int kFadeTime = 60;

    explicit othersetup(QWidget* parent = nullptr);
    ~othersetup() override;

    void para_init();
    void syncUpdate(int code) override;
    void language_changed() override;
    QComboBox* box(Entry e) const { return boxes_[e]; }

public slots:
    // Applies the row of the focused box.
    void on_button_box_clicked();

protected:
    int parentPageId() const override;
    void redrawParent() override;
    QVector<int> modeAlsoCloses() const override;

private:
    void applyRow(Entry entry);
    void fillWindows();

    QLabel* rows_[RowCount];
    QComboBox* boxes_[EntryCount];
};

extern othersetup* g_othersetup;
void registerOtherSetupPage();
