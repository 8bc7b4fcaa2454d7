/*
 * Declares the factory page: a language box and three reset buttons, with their slots and the page
 * hooks FormPage calls.
 */
#pragma once
#include "ui/form_page.h"

class QComboBox;
class QLabel;
class QPushButton;

// Factory settings (page 18): the panel's language and the three factory
// resets.
class factory : public FormPage {
    Q_OBJECT
public:
    // Must follow the order in which the constructor adds the entries; on_Button_lang_clicked
    // moves the ring to LanguageBox by this number.
    enum Entry { LanguageBox, KeepIpButton, KeepIpEdidButton, ResetAllButton };

    explicit factory(QWidget* parent = nullptr);
    ~factory() override;

    void para_init();
    void syncUpdate(int code) override;
    void language_changed() override;

public slots:
    void on_Button_lang_clicked();
    void on_Button_reset1_clicked();
    void on_Button_reset2_clicked();
    void on_Button_reset3_clicked();

protected:
    int parentPageId() const override;
    void redrawParent() override;
    QVector<int> modeAlsoCloses() const override;

private:
    void chooseLanguage(int language);
    void resetDone();

    QLabel* languageLabel_;
    QComboBox* language_;
    QLabel* resetCaption_;
    // Index 0, 1, 2 run Keep::Network, Keep::NetworkAndEdid and Keep::Nothing.
    QPushButton* resets_[3];
    QLabel* hint_;
};

extern factory* g_factory;
void registerFactoryPage();
