#pragma once
#include <QPushButton>
#include <QVector>
#include <QWidget>

class QLabel;

// The main window's grid of the sixteen user-mode slots, shown while a mode
// is being called or saved: which slots hold a mode, which one is in use
// and which one the keys point at.
class ModeWindow : public QWidget {
    Q_OBJECT
public:
    enum class State { Call, Save };
    static constexpr int kSlots = 16;

    explicit ModeWindow(QWidget* parent);

    // Draws the slots again from the stored modes and the current mode.
    void rebuild(State state, int modeIndex);
    QString title() const;
    QPushButton* slotButton(int slot) const { return buttons_.value(slot); }
    // The frame of a slot (g_mode): its saved/empty sheet or green once touched.
    QWidget* slotFrame(int slot) const { return frames_.value(slot); }
    void markTouched(int slot);
    void restoreSheet(int slot);

signals:
    void slotClicked(int slot);

private:
    QLabel* title_;
    QVector<QWidget*> frames_;
    QVector<QPushButton*> buttons_;
    QVector<bool> saved_;
};
