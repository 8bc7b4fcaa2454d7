#pragma once
#include <QDialog>
#include <cstdint>

class QFrame;
class QLabel;

// The panel's pop-up notice: 1 done (a check mark), 3 stick connected,
// 4 stick removed, 5 reading. It closes by itself 3 s after it was shown.
class TIP : public QDialog {
    Q_OBJECT
public:
    static constexpr uint32_t kShowTicks = 300;

    explicit TIP(QWidget* parent = nullptr);

    // Builds the notice of `type`; false (and nothing to show) for any other.
    bool tip_create(int type);
    // Shows the built notice and starts its time-out.
    void tip_show();
    // Called by the tick while g_tip_flag is set: hides the notice once its
    // time is up.
    void tip_outtime_deal();

    int shownType() const { return type_; }
    QString text() const;

private:
    QFrame* frame_ = nullptr;
    QLabel* label_ = nullptr;
    int type_ = 0;
    uint32_t shownAt_ = 0;
};

// Shows notice `type` when the notice dialog exists.
void showNotice(int type);
