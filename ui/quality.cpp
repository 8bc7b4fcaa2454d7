/*
 * Builds the picture-quality page on PictureValuesPage: four value rows bound to image fields and
 * a reset button. The reset copies factory defaults for the bytes from brightness through the blue
 * colour-temperature field into the live image via writeForScaler, then refreshes the shown
 * values.
 */
#include "ui/quality.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "core/config_engine.h"
#include "core/factory_table.h"
#include "core/param_image.h"
#include "ui/language.h"
#include "ui/page_ids.h"
#include "ui/page_registry.h"
#include "ui/scaler_write.h"

quality* g_quality = nullptr;

namespace M = ImageMap;

quality::quality(QWidget* parent) : PictureValuesPage(PageId::Quality, "quality", parent) {
    g_quality = this;
    const struct {
        const char* name;
        M::Field field;
    } rows[4] = {{"label_brightness", M::kBrightness},
                 {"label_sharpness", M::kSharpness},
                 {"label_contrast", M::kContrast},
                 {"label_saturation", M::kSaturation}};
    for (int i = 0; i < 4; ++i) {
        // Rows sit 36 px apart: at y 36, 72, 108 and 144.
        const int y = 36 + 36 * i;
        addValueRow(rows[i].name, rows[i].field, QRect(30, y, 140, 30), QRect(180, y, 100, 30));
    }
    reset_ = addButton("Button_reset", QRect(100, 190, 120, 34));
    // The button is added after the four rows, so it is ring entry 4, matching ResetButton.
    addEntry(reset_, buttonSheets(), [this] { on_Button_reset_clicked(); });
    notice_->hide();
    language_changed();
}

quality::~quality() {
    if (g_quality == this) g_quality = nullptr;
}

void quality::language_changed() {
    setTitle(Language::pick("图像效果", "Image quality", "Изображение", "Chất lượng hình ảnh"));
    setRowCaption(0, Language::pick("亮度", "Brightness", "Яркость", "Độ sáng"));
    setRowCaption(1, Language::pick("锐度", "Sharpness", "Резкость", "Độ sắc nét"));
    setRowCaption(2, Language::pick("对比度", "Contrast", "Контраст", "Độ tương phản"));
    setRowCaption(3, Language::pick("饱和度", "Saturation", "Насыщенность", "Độ bão hòa"));
    reset_->setText(Language::pick("画质复位", "Reset", "Сброс", "Đặt lại"));
}

void quality::on_Button_reset_clicked() {
    // The picture values and the colour temperature, as the factory set them.
    const int from = M::kBrightness.offset;
    // The range is half-open: to is one past the last blue colour-temperature byte.
    const int to = M::kColourTempBlue.offset + M::kColourTempBlue.width;
    writeForScaler([from, to](ParamImage& image) {
        const auto& table = ConfigEngine::default_para_ramlist;
        // The default table begins at ParamFile::kImageOffset in image terms, so both ends are
        // shifted to index the table, while the destination uses from unshifted.
        std::copy(table.begin() + (from - ParamFile::kImageOffset),
                  table.begin() + (to - ParamFile::kImageOffset), image.data() + from);
    });
    showValues();
}

void registerQualityPage() {
    Pages::registerFactory(PageId::Quality,
                           [](QWidget* parent) -> QWidget* { return new quality(parent); });
}
