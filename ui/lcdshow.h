#pragma once
#include "ui/form_page.h"

class QComboBox;
class QLabel;

// The panel's time-outs (page 15): how long without a key before the panel
// returns to the home screen, and before it locks.
class lcdshow : public FormPage {
    Q_OBJECT
public:
    enum Entry { BackBox, LockBox };
    // Ticks stored for each entry of the two boxes; 0 is never.
    static constexpr uint32_t kBackTicks[3] = {3000, 6000, 0};
    static constexpr uint32_t kLockTicks[3] = {30000, 60000, 0};

    explicit lcdshow(QWidget* parent = nullptr);
    ~lcdshow() override;

    void para_init();
    void language_changed() override;
    int shownEntry(Entry box) const;

public slots:
    void on_button_backtolock_clicked();
    void on_button_autolock_clicked();

protected:
    int parentPageId() const override;
    void redrawParent() override;
    QVector<int> modeAlsoCloses() const override;

private:
    QLabel* backLabel_;
    QLabel* lockLabel_;
    QComboBox* back_;
    QComboBox* lock_;
};

extern lcdshow* g_lcdshow;
void registerLcdShowPage();
