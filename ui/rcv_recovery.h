#pragma once
#include <QStringList>

#include "ui/menu_page.h"

class QLabel;
class QPushButton;

// The receiving-card recovery page: Check asks the cards on the output
// ports whether they hold the stored package's configuration and lists the
// ones that do not; Recovery replays the package to those cards. Both show
// their progress on the ring; the list follows every job's end.
class rcv_recovery : public MenuPage {
    Q_OBJECT
public:
    enum Entry { CheckEntry = 0, RecoveryEntry = 1 };

    explicit rcv_recovery(QWidget* parent = nullptr);
    ~rcv_recovery() override;

    // 99, or a card's identity answered by the last check (below 65535 and
    // not 255): list again; every code: follow the language.
    void syncUpdate(int code) override;
    void language_changed() override;

    // What tests and the panel tour look at.
    QString listText() const;
    QStringList packages() const { return packages_; }

public slots:
    void on_Button_check_clicked();
    void on_Button_recovery_clicked();
    void progress(int percent);

protected:
    int parentPageId() const override;
    void redrawParent() override;
    QVector<int> modeAlsoCloses() const override;

private:
    bool jobRunning() const;
    void showRing();
    void listAgain();

    QPushButton* check_;
    QPushButton* recovery_;
    QLabel* list_;
    QStringList packages_;
};

extern rcv_recovery* g_rcv_recovery;

// Registers the page with the page registry (the advanced menu's entry opens it).
void registerRcvRecoveryPage();
