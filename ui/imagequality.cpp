/*
 * A two-entry menu page whose buttons open the quality and temperature pages as children. Each
 * button's label comes from its TextEntry row in the current language. Labels are set in the
 * constructor and again on every language change. g_imagequality points at the live instance, and
 * only that instance clears it.
 */
#include "ui/imagequality.h"

#include <QPushButton>

#include "ui/language.h"
#include "ui/page_ids.h"

ImageQuality* g_imagequality = nullptr;

namespace {
// The row order fixes the button order: index 0 is quality, 1 is temperature. The row's name
// becomes the button's object name.
const MenuPage::TextEntry kEntries[2] = {
    {"Button_quality", "画质", "Quality", "Качество", "Chất lượng"},
    {"Button_temperature", "色温", "Temperature", "Оттенок", "Độ màu"},
};
}  // namespace

ImageQuality::ImageQuality(QWidget* parent)
    : MenuPage(PageId::ImageQuality, "ImageQuality", parent) {
    g_imagequality = this;
    buttons_[0] = makeButton(kEntries[0].name, QRect(25, 60, 130, 90));
    buttons_[1] = makeButton(kEntries[1].name, QRect(165, 60, 130, 90));
    addEntry(buttons_[0], menuSheets(), [this] { on_Button_quality_clicked(); });
    addEntry(buttons_[1], menuSheets(), [this] { on_Button_temperature_clicked(); });
    // Called once here so the buttons and title have text before the page is first shown.
    language_changed();
}

ImageQuality::~ImageQuality() {
    // The pointer is cleared only while it still names this instance.
    if (g_imagequality == this) g_imagequality = nullptr;
}

void ImageQuality::language_changed() {
    setTitle(Language::pick("图像效果", "Image quality", "Изображение", "Chất lượng hình ảnh"));
    for (int i = 0; i < 2; ++i) buttons_[i]->setText(textOf(kEntries[i]));
}

int ImageQuality::parentPageId() const { return PageId::Option; }

void ImageQuality::redrawParent() { Pages::redraw(PageId::Option); }

// The settings menu it was opened from goes too: left open, it would stay
// under the user-mode page and the home screen after it.
QVector<int> ImageQuality::modeAlsoCloses() const {
    return {PageId::AdvancedOption, PageId::Option};
}

void ImageQuality::on_Button_quality_clicked() { openChild(PageId::Quality); }

void ImageQuality::on_Button_temperature_clicked() { openChild(PageId::Temperature); }
