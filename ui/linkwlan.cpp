/*
 * Edits the box's Ethernet address, mask and gateway as twelve octet fields in three rows of four,
 * each typed on the shared number pad. Fields start from NetIdentity::current(), and shown_
 * remembers what the box last gave each field, so followCurrent can tell an untouched field from
 * one holding unapplied typing. editing_ names the field the pad writes into; confirmString and
 * padClosed clear it. Apply checks every octet, passes the bytes to NetIdentity::storeSettings and
 * reports the outcome in the notice line.
 */
#include "ui/linkwlan.h"

#include <QLabel>
#include <QPushButton>

#include "core/kelrampara.h"
#include "core/net_identity.h"
#include "ui/language.h"
#include "ui/my_lineedit.h"
#include "ui/numberkeyboard.h"
#include "ui/page_ids.h"
#include "ui/page_registry.h"
#include "ui/ui_globals.h"

linkwlan* g_linkwlan = nullptr;

namespace {
// The four octets of a row are drawn as one box.
const char* const kFirst =
    "color: rgb(255, 255, 255);background-color: rgb(33, 36, 53);border-top:1px solid rgb(255, "
    "255, 255);border-bottom:1px solid rgb(255, 255, 255);border-left:1px solid rgb(255, 255, "
    "255);font: 13px;";
// Middle octets have only top and bottom borders; the first adds a left border and the last a
// right one.
const char* const kMiddle =
    "color: rgb(255, 255, 255);background-color: rgb(33, 36, 53);border-top:1px solid rgb(255, "
    "255, 255);border-bottom:1px solid rgb(255, 255, 255);font: 13px;";
const char* const kLast =
    "color: rgb(255, 255, 255);background-color: rgb(33, 36, 53);border-top:1px solid rgb(255, "
    "255, 255);border-bottom:1px solid rgb(255, 255, 255);border-right:1px solid rgb(255, 255, "
    "255);font: 13px;";
// A focused octet gets a full orange border, so it stands out from its row's box.
const char* const kFocused =
    "color: rgb(255, 255, 255);background-color: rgb(33, 36, 53);border:1px solid "
    "rgb(255,171,84);font: 13px;";
// Object names are these plus 1 to 4, e.g. lineEditMask3.
const char* const kNames[3] = {"lineEditIp", "lineEditMask", "lineEditGate"};
}  // namespace

linkwlan::linkwlan(QWidget* parent) : FormPage(PageId::LinkWlan, "linkwlan", parent) {
    g_linkwlan = this;
    for (int row = 0; row < 3; ++row) {
        const int y = 38 + 40 * row;
        rows_[row] = addLabel(QRect(6, y - 2, 92, 32), 12, Qt::AlignRight | Qt::AlignVCenter);
        rows_[row]->setWordWrap(true);
        for (int k = 0; k < 4; ++k) {
            const int i = 4 * row + k;
            // Field index i = 4 * row + k: the gateway's second octet is 4 * 2 + 1 = 9. Entries
            // are added in the Entry enum's order: octets 0 to 11, then Apply (12) and Cancel
            // (13).
            octets_[i] = addField(qPrintable(QString("%1%2").arg(kNames[row]).arg(k + 1)),
                                  QRect(104 + 52 * k, y, 52, 28));
            const char* normal = k == 0 ? kFirst : (k == 3 ? kLast : kMiddle);
            addEntry(octets_[i], {normal, kFocused, {}, {}}, [this, i] { openKeyboard(i); });
            // A touch on a field arrives through send_show and opens the pad the same way the
            // entry's action does.
            connect(octets_[i], &My_lineEdit::send_show, this, &linkwlan::show_numberkeyboard_ui);
        }
    }
    notice_->setGeometry(8, 154, 304, 36);
    notice_->setAlignment(Qt::AlignCenter);
    apply_ = addButton("Button_net_apply", QRect(40, 196, 110, 34));
    cancel_ = addButton("Button_net_cancel", QRect(170, 196, 110, 34));
    addEntry(apply_, confirmSheets(), [this] { on_Button_net_apply_clicked(); });
    addEntry(cancel_, buttonSheets(), [this] { slot_Button_back_clicked(); });
    // Without a pad instance the page still builds, but typed text never reaches the fields.
    if (g_numberkeyboard) {
        connect(g_numberkeyboard, &NumberKeyboard::sendKeyBoardUIDataToLineEdit, this,
                &linkwlan::confirmString);
        // On any pad close, padClosed drops editing_ and lets untouched fields catch up with the
        // box.
        connect(g_numberkeyboard, &QDialog::finished, this, &linkwlan::padClosed);
    }
    fillFromCurrent();
    language_changed();
}

linkwlan::~linkwlan() {
    if (g_linkwlan == this) g_linkwlan = nullptr;
}

QString linkwlan::rowTitle(int row) const {
    switch (row) {
        case 0:
            return Language::pick("IP地址", "IP", "IP-адрес", "Địa chỉ IP");
        case 1:
            return Language::pick("子网掩码", "Mask", "Маска", "Cài đặt mặt lạ con");
        default:
            return Language::pick("默认网关", "Gate", "Шлюз", "Cổng vào");
    }
}

void linkwlan::language_changed() {
    setTitle(Language::pick("网口设置", "Net connect", "Сетевое подключение", "Cài đặt cổng mạng"));
    for (int row = 0; row < 3; ++row) rows_[row]->setText(rowTitle(row));
    apply_->setText(Language::pick("应用", "Apply", "OK", "Đồng ý"));
    cancel_->setText(Language::pick("取消", "Cancle", "Отмена", "Hủy bỏ"));
}

namespace {
// The twelve octets of the box's address, mask and gateway.
QStringList currentOctets() {
    const NetIdentity::Values now = NetIdentity::current();
    QStringList octets;
    for (const QString& dotted : {now.ip, now.mask, now.gateway}) {
        const QStringList parts = dotted.split('.');
        // QStringList::value gives an empty string for a missing part, so a short or empty address
        // still yields four entries per row and twelve in all.
        for (int k = 0; k < 4; ++k) octets << parts.value(k);
    }
    return octets;
}
}  // namespace

void linkwlan::fillFromCurrent() {
    const QStringList now = currentOctets();
    for (int i = 0; i < kOctets; ++i) {
        shown_[i] = now.value(i);
        octets_[i]->setText(shown_[i]);
    }
}

void linkwlan::followCurrent() {
    const QStringList now = currentOctets();
    for (int i = 0; i < kOctets; ++i) {
        // The field on the pad is left alone; its typed text must not be overwritten.
        if (octets_[i] == editing_) continue;
        // Only a field still showing the box's last value follows the new one. E.g. shown "192",
        // typed "10", box now "172": the field keeps "10" while shown_ becomes "172".
        if (octets_[i]->text() == shown_[i]) octets_[i]->setText(now.value(i));
        shown_[i] = now.value(i);
    }
}

// A field left without a value typed follows the box again.
void linkwlan::padClosed() {
    editing_ = nullptr;
    followCurrent();
}

void linkwlan::syncUpdate(int code) {
    FormPage::syncUpdate(code);
    followCurrent();
}

QString linkwlan::octetText(int octet) const {
    // Indexes outside 0 to 11 give an empty string.
    return octet >= 0 && octet < kOctets ? octets_[octet]->text() : QString();
}

QStringList linkwlan::typedSettings() const {
    QStringList settings;
    for (int row = 0; row < 3; ++row) {
        QStringList parts;
        for (int k = 0; k < 4; ++k) parts << octets_[4 * row + k]->text();
        settings << parts.join('.');
    }
    return settings;
}

void linkwlan::openKeyboard(int octet) {
    editing_ = octets_[octet];
    clearNotice();
    // The pad's title names the row: octet 6 is row 6 / 4 = 1, the mask.
    openNumberKeyboard(rowTitle(octet / 4), editing_->text());
}

void linkwlan::show_numberkeyboard_ui(QString) {
    for (int i = 0; i < kOctets; ++i) {
        // Only the field that sent the signal is opened; ring_ is set to the same index the field
        // was added under.
        if (sender() != octets_[i]) continue;
        ring_.setIndex(i);
        openKeyboard(i);
    }
}

void linkwlan::confirmString(QString text) {
    // Text arriving while no field is being edited is dropped.
    if (!editing_) return;
    editing_->setText(text.trimmed());
    editing_ = nullptr;
}

void linkwlan::on_Button_net_apply_clicked() {
    const QStringList typed = typedSettings();
    const NetIdentity::Values now = NetIdentity::current();
    // Nothing differs from the box, so there is nothing to store; any old notice is cleared.
    if (typed == QStringList{now.ip, now.mask, now.gateway}) {
        clearNotice();
        return;
    }
    uint8_t bytes[3][4];
    for (int i = 0; i < kOctets; ++i) {
        bool ok = false;
        // An empty or non-numeric octet fails toInt and is refused like an out-of-range one, and
        // nothing is stored.
        const int v = octets_[i]->text().toInt(&ok);
        if (!ok || v < 0 || v > 255) {
            setNotice(Language::pick(
                "未应用: 每段须为0-255", "Not applied: each part must be 0-255",
                "Не применено: каждая часть 0-255", "Không áp dụng: mỗi phần 0-255"));
            return;
        }
        // Octet i lands in row i / 4, place i % 4: octet 5 is the mask's second byte.
        bytes[i / 4][i % 4] = static_cast<uint8_t>(v);
    }
    QString why;
    // storeSettings fills why when it refuses; that reason follows the "Not applied" prefix.
    if (!NetIdentity::storeSettings(bytes[0], bytes[1], bytes[2], 0, &why)) {
        setNotice(Language::pick("未应用: ", "Not applied: ", "Не применено: ", "Không áp dụng: ") +
                  why);
        return;
    }
    // Fields and shown_ are reloaded from the box, so every field counts as untouched again.
    fillFromCurrent();
    setNotice(Language::pick("已应用", "Applied", "Применено", "Đã áp dụng"));
    // The main window and the home screen show the new address.
    KelRamPara::pInstance()->test_signal(1);
}

// As the link menu does: Back lands on the settings menu's number.
int linkwlan::parentPageId() const { return PageId::Option; }

// Mode also closes the settings menu beneath this page.
QVector<int> linkwlan::modeAlsoCloses() const { return {PageId::Option}; }

void registerLinkWlanPage() {
    Pages::registerFactory(PageId::LinkWlan,
                           [](QWidget* parent) -> QWidget* { return new linkwlan(parent); });
}
