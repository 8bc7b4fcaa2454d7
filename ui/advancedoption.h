#pragma once
#include "ui/menu_page.h"

class QPushButton;

// The advanced menu: LCD display, other settings, receiving-card recovery
// (only while a recovery package is stored), factory settings, and the
// ageing page behind an access code typed on the number pad.
class AdvancedOption : public MenuPage {
    Q_OBJECT
public:
    explicit AdvancedOption(QWidget* parent = nullptr);
    ~AdvancedOption() override;

    void language_changed() override;

    enum Entry { LcdShowEntry, OtherEntry, RcvRecoveryEntry, FactoryEntry, AgeEntry, EntryCount };
    QPushButton* entry(Entry e) const { return buttons_[e]; }

public slots:
    void on_Button_LCDshow_clicked();
    void on_Button_other_clicked();
    void on_Button_rcv_recovery_clicked();
    void on_Button_factory_clicked();
    void on_Button_age_clicked();
    // The text OK took from the number pad.
    void confirmString(QString text);

protected:
    int parentPageId() const override;
    void redrawParent() override;
    QVector<int> modeAlsoCloses() const override;

private slots:
    void keyboardDone();

private:
    void askForCode();

    QPushButton* buttons_[EntryCount];
    // The pad is shared by every page: only a code this page asked for counts.
    bool awaitingCode_ = false;
    // Set for the one opening of the ageing page a right code allows.
    bool codeAccepted_ = false;
};

extern AdvancedOption* g_advancedoption;
