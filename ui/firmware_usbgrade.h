#pragma once
#include <QStringList>

#include "ui/menu_page.h"

class QLabel;
class QPushButton;

// The USB-update page: the stick folder the packages are taken from, the
// packages in it, the Update entry (asked once more before it starts) and
// the messages of the upgrade under way or last finished. While an upgrade
// runs the page cannot be left.
class firmware_usbgrade : public MenuPage {
    Q_OBJECT
public:
    // Browsing: the ring moves. ChoosingFolder: Left and Right step through
    // the stick's folders. Confirming: OK starts the upgrade, Back cancels.
    enum class State { Browsing, ChoosingFolder, Confirming };

    explicit firmware_usbgrade(QWidget* parent = nullptr);
    ~firmware_usbgrade() override;

    // 100 and 102 (a stick came in or is readable): list again; 101 (a
    // device went away): no packages until a stick is back; every code: the
    // upgrade's latest messages (104: the upgrade ended).
    void syncUpdate(int code) override;
    void language_changed() override;

    // What tests and the panel tour look at.
    State state() const { return state_; }
    QStringList packages() const { return packages_; }
    QString folderText() const;
    QString listText() const;
    QString updateText() const;
    QString messageText() const;

public slots:
    void on_Button_folder_clicked();
    void on_Button_update_clicked();

protected:
    int parentPageId() const override;
    // Nothing stays open below the user modes: the link and settings menus close too.
    QVector<int> modeAlsoCloses() const override;
    bool handleKey(int key) override;

private:
    void listStick();
    void forgetStick();
    void stepFolder(int step);
    void setState(State state);
    void confirm();
    void showFolder();
    void showPackages();
    void showUpdateEntry();
    void showMessages();

    QPushButton* folder_;
    QLabel* list_;
    QPushButton* update_;
    QLabel* messages_;
    int folderEntry_ = 0;
    int updateEntry_ = 0;
    State state_ = State::Browsing;
    QStringList folders_;
    int folderIndex_ = 0;
    QStringList packages_;
};

extern firmware_usbgrade* g_firmware_usbgrade;

// Registers the page with the page registry (the link menu's USB entry opens it).
void registerFirmwareUsbGradePage();
