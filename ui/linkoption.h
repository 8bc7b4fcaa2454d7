/*
 * Declares the communication menu page: three buttons, each slot opening one child page, with
 * entry(i) returning button i; i must be 0 to 2.
 */
#pragma once
#include "ui/menu_page.h"

class QPushButton;

// The link menu: serial port, network connection and USB update.
class LinkOption : public MenuPage {
    Q_OBJECT
public:
    explicit LinkOption(QWidget* parent = nullptr);
    ~LinkOption() override;

    void language_changed() override;
    QPushButton* entry(int i) const { return buttons_[i]; }

public slots:
    void on_Button_linkcom_clicked();
    void on_Button_linkwlan_clicked();
    void on_Button_firmware_usbgrade_clicked();

protected:
    int parentPageId() const override;
    QVector<int> modeAlsoCloses() const override;

private:
    QPushButton* buttons_[3];
};

extern LinkOption* g_linkoption;
