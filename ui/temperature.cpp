/*
 * Colour temperature page built on PictureValuesPage: one type button plus three value rows for
 * the red, green and blue gains. The base class handles the value rows; this class adds the type
 * button, which cycles kColourTempType through the scaler write path. The button's label is always
 * read back from the live image, in the constructor's language pass and on each sync.
 */
#include "ui/temperature.h"

#include <QLabel>
#include <QPushButton>

#include "core/kelrampara.h"
#include "core/param_image.h"
#include "ui/language.h"
#include "ui/page_ids.h"
#include "ui/page_registry.h"
#include "ui/scaler_write.h"

// Set by the constructor and cleared by the destructor only when it still points at this page.
temperature* g_temperature = nullptr;

namespace M = ImageMap;

namespace {
// Types 1–3 have their own names; 0 and any other value show as custom.
QString typeName(int type) {
    switch (type) {
        case 1:
            return Language::pick("偏暖", "warm", "Теплый", "Màu ấm");
        case 2:
            return Language::pick("自然", "nature", "Природный", "Tự nhiên");
        case 3:
            return Language::pick("偏冷", "cool", "Холодный", "Lạnh hơn");
        default:
            return Language::pick("自定义", "custom", "Свой", "Tùy chỉnh");
    }
}
}  // namespace

temperature::temperature(QWidget* parent)
    : PictureValuesPage(PageId::Temperature, "temperature", parent) {
    g_temperature = this;
    typeCaption_ = addLabel(QRect(30, 40, 140, 30), 13);
    type_ = addButton("button_type", QRect(180, 40, 100, 30));
    addEntry(type_, buttonSheets(), [this] { on_button_type_clicked(); });
    // Row order here fixes the indexes that language_changed passes to setRowCaption.
    const struct {
        const char* name;
        M::Field field;
    } rows[3] = {{"label_red", M::kColourTempRed},
                 {"label_green", M::kColourTempGreen},
                 {"label_blue", M::kColourTempBlue}};
    for (int i = 0; i < 3; ++i) {
        // The rows sit 40 px apart, at y = 84, 124 and 164.
        const int y = 84 + 40 * i;
        addValueRow(rows[i].name, rows[i].field, QRect(30, y, 140, 30), QRect(180, y, 100, 30));
    }
    notice_->hide();
    language_changed();
}

temperature::~temperature() {
    if (g_temperature == this) g_temperature = nullptr;
}

void temperature::language_changed() {
    setTitle(Language::pick("色温", "Temperature", "Оттенок", "Độ màu"));
    typeCaption_->setText(Language::pick("类型", "Type", "Тип", "Kiểu"));
    setRowCaption(0, Language::pick("红", "Red", "Красный", "Đỏ"));
    setRowCaption(1, Language::pick("绿", "Green", "Зеленый", "Xanh lá"));
    setRowCaption(2, Language::pick("蓝", "Blue", "Синий", "Xanh dương"));
    // The type text is also language-dependent, so it is redrawn after the captions.
    showType();
}

QString temperature::typeText() const { return type_->text(); }

void temperature::showType() {
    type_->setText(typeName(static_cast<int>(KelRamPara::pInstance()->get(M::kColourTempType))));
}

void temperature::syncUpdate(int code) {
    PictureValuesPage::syncUpdate(code);
    // The base class refreshes the gain rows; the type button is refreshed here from the live
    // image.
    showType();
}

void temperature::on_button_type_clicked() {
    // Cycles 0 → 1 → 2 → 3 → 0; from 3, (3 + 1) % 4 = 0. The current type comes from the live
    // image, not from the button text.
    const int next =
        (static_cast<int>(KelRamPara::pInstance()->get(M::kColourTempType)) + 1) % kTypes;
    writeForScaler([next](ParamImage& image) { image.set(M::kColourTempType, next); });
    // showType reads the value back from the live image rather than using next.
    showType();
}

void registerTemperaturePage() {
    Pages::registerFactory(PageId::Temperature,
                           [](QWidget* parent) -> QWidget* { return new temperature(parent); });
}
