#pragma once
#include <QDialog>
#include <cstdint>

class QFrame;
class QLabel;

// The window shown while firmware is being written: "Updating" with dots
// that change once a second, a marker sliding down towards the chip, and
// for an upgrade from a USB stick what is written now and how far it is.
// It holds the panel keys until the update ends: nothing may be opened or
// changed meanwhile.
class FirmwareUpdate : public QDialog {
    Q_OBJECT
public:
    static constexpr uint32_t kDotTicks = 100;
    static constexpr uint32_t kMarkerTicks = 2;
    static constexpr int kMarkerTop = 60;
    static constexpr int kMarkerBottom = 116;

    explicit FirmwareUpdate(QWidget* parent = nullptr);

    // Counts the dots and the marker from now.
    void restart();
    // Called by the tick while the update runs.
    void update_time_deal();
    // Closes the window for good (the update ended).
    void finish();

    // What tests and the panel tour look at.
    QString titleText() const;
    int markerY() const;
    QString progressText() const;  // empty while no USB upgrade reports progress

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void showTitle(int dots);
    void showProgress();

    QLabel* title_;
    QLabel* marker_;
    QLabel* target_;
    QLabel* progress_;
    QFrame* bar_;
    QFrame* barFill_;
    uint32_t startedAt_ = 0;
    int dots_ = 0;
    QString shownProgress_;
    bool finishing_ = false;
};

// Opens the progress window over the panel (`panel`, else the main window),
// or keeps the one shown.
void firmware_update_start(QWidget* panel = nullptr);
// Closes it.
void firmware_update_over();
// The window on screen, or nullptr.
FirmwareUpdate* firmwareUpdateWindow();
