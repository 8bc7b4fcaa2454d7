#pragma once
#include <QVector>

#include "ui/form_page.h"

class QLabel;
class QPushButton;

// The sending card's output ports (page 14): the link of each port and the
// area of the LED screen the chosen port drives, four ports at a time. It
// shows and never writes.
class netset : public FormPage {
    Q_OBJECT
public:
    static constexpr int kShown = 4;

    explicit netset(QWidget* parent = nullptr);
    ~netset() override;

    void initWlan();
    // x, y, w and h of `port` from the sending card's parameter memory.
    struct Area {
        int x, y, w, h;
    };
    static Area wlan_para_get(unsigned short port);
    void initMenu();
    void syncUpdate(int code) override;
    void language_changed() override;

    int selectedPort() const { return selected_; }
    int firstShown() const { return (selected_ / kShown) * kShown; }
    QString areaText() const;

protected:
    int parentPageId() const override;
    void redrawParent() override;
    QVector<int> modeAlsoCloses() const override;
    bool handleKey(int key) override;

private:
    void select(int port);

    QPushButton* ports_[kShown];
    QLabel* portNames_[kShown];
    QLabel* portLinks_[kShown];
    QLabel* left_;
    QLabel* right_;
    QLabel* areaTitle_;
    QLabel* areaNames_[4];
    QLabel* areaValues_[4];
    int selected_ = 0;
};

extern netset* g_netset;
void registerNetSetPage();
