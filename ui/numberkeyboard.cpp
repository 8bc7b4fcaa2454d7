/*
 * Builds the number pad dialog: a title, a read-only display and fourteen keys held in a FocusRing
 * in the order of the Key enum. A touch reaches only clear, delete, close and OK; every key,
 * digits included, is reached through the panel keys, where keyReleaseEvent moves the ring and
 * activate runs the focused key. typed_ holds the digits typed since label_show or clear, and each
 * digit rewrites the display from it, so the first digit replaces the preset value. OK emits the
 * display text and then ends with Accepted; Close and Back end with Rejected. openNumberKeyboard
 * fills and opens the single g_numberkeyboard.
 */
#include "ui/numberkeyboard.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/global.h"
#include "ui/language.h"
#include "ui/panel_keys.h"
#include "ui/ui_globals.h"

namespace {
// Plain and focused looks of a key; focus adds an orange border.
const FocusRing::Sheets kKeySheets{
    "background-color: rgb(255, 255, 255);border:1px ;",
    "background-color: rgb(255, 255, 255);border:1px solid rgb(255,171,84);",
    {},
    {}};
const FocusRing::Sheets kOkSheets{
    "background-color: rgb(71, 119, 255);border:1px ;",
    "background-color: rgb(71, 119, 255);border:1px solid rgb(255,171,84);",
    {},
    {}};

// Pad geometry: three columns of keys under the title and the display,
// Close and OK along the bottom.
constexpr int kKeyWidth = 48;
constexpr int kKeyHeight = 32;
constexpr int kColumnStep = 51;
constexpr int kRowStep = 36;
constexpr int kFirstKeyX = 5;
constexpr int kFirstKeyY = 55;

// Places a key on the grid: column 2, row 1 lands at x 107, y 91, 48 x 32.
QPushButton* makeKey(QWidget* parent, const QString& name, const QString& text, int column,
                     int row) {
    auto* key = new QPushButton(text, parent);
    key->setObjectName(name);
    key->setFocusPolicy(Qt::NoFocus);
    key->setGeometry(kFirstKeyX + column * kColumnStep, kFirstKeyY + row * kRowStep, kKeyWidth,
                     kKeyHeight);
    return key;
}
}  // namespace

NumberKeyboard::NumberKeyboard(QWidget* parent) : QDialog(parent) {
    setObjectName("NumberKeyboard");
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(160, 240);
    setWindowModality(Qt::ApplicationModal);
    setStyleSheet("QDialog{background-color: rgb(33, 36, 53);}");
    buildForm();
    language_changed();
}

void NumberKeyboard::buildForm() {
    label_ = new QLabel(this);
    label_->setObjectName("label");
    label_->setGeometry(5, 2, 150, 18);
    label_->setAlignment(Qt::AlignCenter);
    label_->setStyleSheet("color: rgb(255, 255, 255);");

    lineEdit_ = new QLineEdit(this);
    lineEdit_->setObjectName("lineEdit");
    lineEdit_->setGeometry(5, 22, 150, 28);
    lineEdit_->setReadOnly(true);
    lineEdit_->setFocusPolicy(Qt::NoFocus);
    lineEdit_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lineEdit_->setStyleSheet("background-color: rgb(255, 255, 255);color: rgb(0, 0, 0);");

    // Ring order: 1-9, 0, clear, delete, close, OK.
    for (int digit = 1; digit <= 9; ++digit) {
        // Digit 5 gives i = 4, which is column 1, row 1, the middle of the 3 x 3 block.
        int i = digit - 1;
        ring_.add(
            makeKey(this, QString("Button%1").arg(digit), QString::number(digit), i % 3, i / 3),
            kKeySheets);
    }
    // Laid out as C, 0, delete on the fourth row, but added below as 0, C, delete so ring
    // positions 9-11 match Digit0, Clear and Delete.
    auto* clear = makeKey(this, "ButtonC", "C", 0, 3);
    auto* zero = makeKey(this, "Button0", "0", 1, 3);
    auto* del = makeKey(this, "ButtonX", QString(), 2, 3);
    del->setIcon(QIcon(Language::plainImage("delete")));
    del->setIconSize(QSize(20, 20));
    ring_.add(zero, kKeySheets);
    ring_.add(clear, kKeySheets);
    ring_.add(del, kKeySheets);

    buttonClose_ = new QPushButton(this);
    buttonClose_->setObjectName("Button_close");
    buttonClose_->setFocusPolicy(Qt::NoFocus);
    buttonClose_->setGeometry(5, 202, 73, 32);
    buttonOk_ = new QPushButton(this);
    buttonOk_->setObjectName("Button_ok");
    buttonOk_->setFocusPolicy(Qt::NoFocus);
    buttonOk_->setGeometry(82, 202, 73, 32);
    // Close goes in before OK to fill positions 12 and 13, Close and Confirm.
    ring_.add(buttonClose_, kKeySheets);
    ring_.add(buttonOk_, kOkSheets);

    // A touch reaches these four; digits are typed with OK.
    connect(clear, &QPushButton::clicked, this, &NumberKeyboard::on_ButtonC_clicked);
    connect(del, &QPushButton::clicked, this, &NumberKeyboard::on_ButtonX_clicked);
    connect(buttonOk_, &QPushButton::clicked, this, &NumberKeyboard::on_Button_ok_clicked);
    connect(buttonClose_, &QPushButton::clicked, this, &NumberKeyboard::on_Button_close_clicked);
}

void NumberKeyboard::label_show(QString title, QString text) {
    label_->setText(title);
    // Emptying typed_ makes the next digit replace the shown value instead of adding to it.
    typed_.clear();
    lineEdit_->setText(text);
    // Sets the Close and OK texts again, so each opening uses the current language.
    language_changed();
}

void NumberKeyboard::open() {
    setWindowModality(Qt::ApplicationModal);
    // Clears the result left by the previous use before showing; show returns at once.
    setResult(0);
    show();
}

QString NumberKeyboard::displayText() const { return lineEdit_->text(); }

void NumberKeyboard::language_changed() {
    buttonClose_->setText(Language::pick("取消", "Cancle", "Отмена", "Hủy bỏ"));
    buttonOk_->setText(Language::pick("确定", "OK", "OK", "Đồng ý"));
}

void NumberKeyboard::appendDigit(int digit) {
    // The first digit after label_show replaces the value that was shown.
    typed_.append(QChar('0' + digit));
    lineEdit_->setText(typed_);
}

void NumberKeyboard::on_ButtonC_clicked() {
    typed_.clear();
    // The display reads "0" while typed_ stays empty, so C then 5 shows "5", not "05".
    lineEdit_->setText("0");
}

void NumberKeyboard::on_ButtonX_clicked() {
    QString text = lineEdit_->text();
    // Deletion works on the display, the preset value included, and typed_ takes what remains:
    // "120", delete, 3 gives "123".
    text.chop(1);
    lineEdit_->setText(text);
    typed_ = text;
}

void NumberKeyboard::on_Button_ok_clicked() {
    // Done (not only hide) so an opener can also follow finished().
    emit sendKeyBoardUIDataToLineEdit(lineEdit_->text());
    done(QDialog::Accepted);
}

void NumberKeyboard::on_Button_close_clicked() { done(QDialog::Rejected); }

void NumberKeyboard::activate(int ringIndex) {
    // Ring positions 0-8 are keys 1-9, so position 4 types 5.
    if (ringIndex < Digit0) {
        appendDigit(ringIndex + 1);
        return;
    }
    switch (ringIndex) {
        case Digit0:
            appendDigit(0);
            break;
        case Clear:
            on_ButtonC_clicked();
            break;
        case Delete:
            on_ButtonX_clicked();
            break;
        case Close:
            on_Button_close_clicked();
            break;
        case Confirm:
            on_Button_ok_clicked();
            break;
        default:
            break;
    }
}

void NumberKeyboard::keyPressEvent(QKeyEvent* event) {
    // Also keeps QDialog from closing on Escape: the panel acts on release.
    PanelKey::logPress(event->key(), "NumberKeyboard");
    event->accept();
}

void NumberKeyboard::keyReleaseEvent(QKeyEvent* event) {
    event->accept();
    // Auto-repeat is ignored, so a held key acts once on release.
    if (event->isAutoRepeat()) return;
    switch (event->key()) {
        case PanelKey::Left:
            ring_.previous();
            break;
        case PanelKey::Right:
            ring_.next();
            break;
        case PanelKey::Ok:
            activate(ring_.index());
            break;
        case PanelKey::Back:
            on_Button_close_clicked();
            break;
        default:
            break;
    }
}

// With no pad the call logs and returns false; otherwise the pad is filled and shown and the call
// returns without waiting.
bool openNumberKeyboard(const QString& title, const QString& value) {
    if (!g_numberkeyboard) {
        debugPrint("\n number keyboard is not available\n");
        return false;
    }
    g_numberkeyboard->label_show(title, value);
    g_numberkeyboard->open();
    return true;
}
