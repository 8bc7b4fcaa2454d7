#pragma once
#include "ui/form_page.h"

class QLabel;
class QPushButton;
class My_lineEdit;

// The box's Ethernet address, mask and gateway (page 22), typed octet by
// octet on the number pad. Apply checks the three together and hands them
// to the network settings; settings the check refuses change nothing and
// the page says why.
class linkwlan : public FormPage {
    Q_OBJECT
public:
    static constexpr int kOctets = 12;  // address, mask, gateway: four each
    enum Entry { ApplyButton = kOctets, CancelButton };

    explicit linkwlan(QWidget* parent = nullptr);
    ~linkwlan() override;

    void syncUpdate(int code) override;
    void language_changed() override;
    QString octetText(int octet) const;
    // The three dotted texts the fields hold.
    QStringList typedSettings() const;

public slots:
    void show_numberkeyboard_ui(QString text);
    void confirmString(QString text);
    void on_Button_net_apply_clicked();

protected:
    int parentPageId() const override;
    QVector<int> modeAlsoCloses() const override;

private:
    void fillFromCurrent();
    // The box's settings may have changed meanwhile (the PC tool sets them
    // too): each field follows them unless it is on the number pad or holds
    // what the user typed and has not applied.
    void followCurrent();
    void padClosed();
    void openKeyboard(int octet);
    QString rowTitle(int row) const;

    QLabel* rows_[3];
    My_lineEdit* octets_[kOctets];
    QPushButton* apply_;
    QPushButton* cancel_;
    My_lineEdit* editing_ = nullptr;
    QString shown_[kOctets];  // the box's value each field was last given
};

extern linkwlan* g_linkwlan;
void registerLinkWlanPage();
