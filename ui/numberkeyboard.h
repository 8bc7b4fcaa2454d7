#pragma once
#include <QDialog>
#include <QString>

#include "ui/focus_ring.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The on-screen number pad through which every numeric value on the panel is
// typed: a frameless 160 x 240 dialog, one for the process (g_numberkeyboard).
// A page calls label_show() and opens it modally; OK hands the display text to
// sendKeyBoardUIDataToLineEdit and hides the pad, Close or Back only hide it.
// The panel keys walk a ring of fourteen keys; the focused key is kept from
// one use to the next.
class NumberKeyboard : public QDialog {
    Q_OBJECT
public:
    explicit NumberKeyboard(QWidget* parent = nullptr);

    // Title, and the value shown until the first digit replaces it.
    void label_show(QString title, QString text);
    QString displayText() const;
    int focusIndex() const { return ring_.index(); }
    void language_changed();

    // Ring positions: 0-8 keys 1-9, then 0, clear, delete, close, OK.
    enum Key { Digit0 = 9, Clear = 10, Delete = 11, Close = 12, Confirm = 13, KeyCount = 14 };

signals:
    void sendKeyBoardUIDataToLineEdit(QString text);

public slots:
    // Modal over the whole panel, whichever window owns the pad, and without
    // blocking the caller.
    void open() override;
    void on_ButtonC_clicked();
    void on_ButtonX_clicked();
    void on_Button_ok_clicked();
    void on_Button_close_clicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void buildForm();
    void activate(int ringIndex);
    void appendDigit(int digit);

    QLabel* label_;
    QLineEdit* lineEdit_;
    QPushButton* buttonClose_;
    QPushButton* buttonOk_;
    FocusRing ring_;
    QString typed_;  // digits typed since label_show (or clear)
};

// Opens the process's number pad over a page to edit a value titled `title`;
// false (logged) when the pad does not exist.
bool openNumberKeyboard(const QString& title, const QString& value);
