/*
 * Shows the LED screen width and height in two fields, lets the user retype them on the number
 * keyboard, and applies them with LedSize::apply. Opening a field records it in editing_ and opens
 * the shared pad. confirmString then clamps the answer through typedWidth or typedHeight, rewrites
 * both fields and reports any adjustment in the notice. drawnWidth_ and drawnHeight_ hold the size
 * last loaded or written, so syncUpdate reloads the fields only when the stored size moves away
 * from it.
 */
#include "ui/ledset.h"

#include <QLabel>
#include <QPushButton>

#include "core/image_map.h"
#include "core/kelrampara.h"
#include "ui/language.h"
#include "ui/led_size.h"
#include "ui/my_lineedit.h"
#include "ui/numberkeyboard.h"
#include "ui/page_ids.h"
#include "ui/page_registry.h"
#include "ui/tip.h"
#include "ui/ui_globals.h"

ledset* g_ledset = nullptr;

namespace M = ImageMap;

namespace {
QString widthTitle() { return Language::pick("宽", "W", "Ширина", "Rộng"); }
QString heightTitle() { return Language::pick("高", "H", "Высота", "Cao"); }
}  // namespace

ledset::ledset(QWidget* parent) : FormPage(PageId::LedSet, "ledset", parent) {
    g_ledset = this;
    caption_ = addLabel(QRect(10, 32, 300, 20), 13);
    widthLabel_ = addLabel(QRect(10, 60, 76, 28), 13, Qt::AlignRight | Qt::AlignVCenter);
    heightLabel_ = addLabel(QRect(10, 96, 76, 28), 13, Qt::AlignRight | Qt::AlignVCenter);
    width_ = addField("lineEdit_ledw", QRect(94, 60, 150, 28));
    height_ = addField("lineEdit_ledh", QRect(94, 96, 150, 28));
    limits_ = addLabel(QRect(10, 130, 300, 20), 11, Qt::AlignCenter);
    limits_->setObjectName("label_limits");
    notice_->setGeometry(10, 150, 300, 34);
    notice_->setAlignment(Qt::AlignCenter);
    apply_ = addButton("Button_apply1", QRect(40, 192, 110, 34));
    cancel_ = addButton("Button_cancel", QRect(170, 192, 110, 34));

    addEntry(width_, fieldSheets(), [this] { openKeyboard(WidthField); });
    addEntry(height_, fieldSheets(), [this] { openKeyboard(HeightField); });
    addEntry(apply_, confirmSheets(), [this] { on_Button_apply1_clicked(); });
    addEntry(cancel_, buttonSheets(), [this] { slot_Button_back_clicked(); });
    connect(width_, &My_lineEdit::send_show, this, &ledset::show_numberkeyboard_ui);
    connect(height_, &My_lineEdit::send_show, this, &ledset::show_numberkeyboard_ui);
    // The pad is connected only if it exists when this page is built. confirmString ignores its
    // answers while editing_ is null.
    if (g_numberkeyboard)
        connect(g_numberkeyboard, &NumberKeyboard::sendKeyBoardUIDataToLineEdit, this,
                &ledset::confirmString);

    language_changed();
    para_init();
}

ledset::~ledset() {
    if (g_ledset == this) g_ledset = nullptr;
}

void ledset::language_changed() {
    setTitle(Language::pick("LED设置", "LED Setting", "Настройки LED", "Cài đặt LED"));
    caption_->setText(Language::pick("设置LED屏宽高", "Set LED W&H", "Разрешение LED шир и выс",
                                     "Cài đặt thông số led"));
    widthLabel_->setText(widthTitle());
    heightLabel_->setText(heightTitle());
    limits_->setText(Language::pick("可设LED屏最大点数:%1(宽),%2(高)", "LED max:%1(w),%2(h)",
                                    "Ширина:%1(px)Высота:%2(px)",
                                    "Điểm ảnh lớn nhất:%1(ngang),%2(dọc)")
                         .arg(LedSize::kMaxSide)
                         .arg(LedSize::kMaxSide));
    apply_->setText(Language::pick("应用", "Apply", "OK", "Đồng ý"));
    cancel_->setText(Language::pick("取消", "Cancle", "Отмена", "Hủy bỏ"));
}

void ledset::para_init() {
    const KelRamPara* ram = KelRamPara::pInstance();
    // Stored words are read as signed 16-bit, so 65535 shows as -1 and then fails the range check
    // on apply.
    drawnWidth_ = static_cast<int16_t>(ram->get(M::kLedWidth));
    drawnHeight_ = static_cast<int16_t>(ram->get(M::kLedHeight));
    width_->setText(QString::number(drawnWidth_));
    height_->setText(QString::number(drawnHeight_));
}

void ledset::syncUpdate(int code) {
    FormPage::syncUpdate(code);
    const KelRamPara* ram = KelRamPara::pInstance();
    // Uses the same int16_t cast as para_init, so unchanged parameters never overwrite values the
    // user has confirmed but not yet applied.
    if (static_cast<int16_t>(ram->get(M::kLedWidth)) != drawnWidth_ ||
        static_cast<int16_t>(ram->get(M::kLedHeight)) != drawnHeight_)
        para_init();
}

QString ledset::fieldText(Entry field) const {
    return field == WidthField ? width_->text() : height_->text();
}

// A field that does not parse as a number gives 0.
int ledset::value(Entry field) const { return fieldText(field).toInt(); }

void ledset::openKeyboard(Entry field) {
    editing_ = field == WidthField ? width_ : height_;
    clearNotice();
    openNumberKeyboard(field == WidthField ? widthTitle() : heightTitle(), editing_->text());
}

void ledset::show_numberkeyboard_ui(QString) {
    // Touching a field also moves the entry ring to it, so the panel keys continue from the
    // touched field.
    if (sender() == width_) {
        ring_.setIndex(WidthField);
        openKeyboard(WidthField);
    } else if (sender() == height_) {
        ring_.setIndex(HeightField);
        openKeyboard(HeightField);
    }
}

void ledset::confirmString(QString text) {
    // The pad answers every page; only a field of ours waits for it.
    if (!editing_) return;
    const bool isWidth = editing_ == width_;
    // editing_ is cleared before parsing, so a later pad answer is not taken as this field's.
    editing_ = nullptr;
    bool ok = false;
    // Surrounding spaces are dropped. An empty or non-numeric answer leaves both fields unchanged.
    const long typed = text.trimmed().toLong(&ok);
    if (!ok) {
        setNotice(Language::pick("不是数字，未更改", "Not a number: nothing changed",
                                 "Не число: ничего не изменено", "Không phải số: không thay đổi"));
        return;
    }
    const LedSize::Size before{value(WidthField), value(HeightField)};
    const LedSize::Size after = isWidth ? LedSize::typedWidth(typed, before.height)
                                        : LedSize::typedHeight(typed, before.width);
    width_->setText(QString::number(after.width));
    height_->setText(QString::number(after.height));
    const long kept = isWidth ? after.width : after.height;
    const long other = isWidth ? after.height : after.width;
    const long otherBefore = isWidth ? before.height : before.width;
    // The notice appears when the typed side was clamped or the other side was reduced; otherwise
    // any earlier notice is cleared. For example, width 9000 with height 600 becomes 8188x480, and
    // both tests fire.
    if (kept != typed || other != otherBefore)
        setNotice(Language::pick("超出范围，已调整: 每边64-8188",
                                 "Out of range, adjusted: each side "
                                 "64-8188",
                                 "Вне диапазона, исправлено: 64-8188",
                                 "Ngoài phạm vi, đã chỉnh: 64-8188"));
    else
        clearNotice();
}

void ledset::on_Button_apply1_clicked() {
    // Values above 32767 wrap negative under the cast and fail the range check; 40000, for
    // example, becomes -25536.
    const int w = static_cast<int16_t>(value(WidthField));
    const int h = static_cast<int16_t>(value(HeightField));
    // A size set elsewhere (by the PC tool) may be shown that the panel
    // would not take: it is not applied from here.
    auto inRange = [](int side) { return side >= LedSize::kMinSide && side <= LedSize::kMaxSide; };
    if (!inRange(w) || !inRange(h)) {
        setNotice(Language::pick(
            "未应用: 每边须为64-8188", "Not applied: each side must be 64-8188",
            "Не применено: каждая сторона 64-8188", "Không áp dụng: mỗi cạnh 64-8188"));
        return;
    }
    clearNotice();
    // showNotice(1) appears only when the size differs from the persisted one. The drawn size is
    // updated either way, so syncUpdate does not reload the fields.
    if (LedSize::apply(w, h)) showNotice(1);
    drawnWidth_ = w;
    drawnHeight_ = h;
}

// Back returns to the output settings page, and the mode key also closes the option page.
int ledset::parentPageId() const { return PageId::OutputSet; }

void ledset::redrawParent() { Pages::redraw(PageId::OutputSet); }

QVector<int> ledset::modeAlsoCloses() const { return {PageId::Option}; }

void registerLedSetPage() {
    Pages::registerFactory(PageId::LedSet,
                           [](QWidget* parent) -> QWidget* { return new ledset(parent); });
}
