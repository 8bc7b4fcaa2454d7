/*
 * Builds the settings menu of eight image buttons from kEntries, where each entry pairs a widget
 * and image name with the page it opens. Its handlers are listed in the same order and wired
 * through addEntry, and each on_*_clicked slot opens its entry's page through openChild.
 * language_changed sets the title and every button's image for the present language and is called
 * at the end of construction.
 */
#include "ui/option.h"

#include <QPushButton>

#include "ui/language.h"
#include "ui/page_ids.h"

Option* g_option = nullptr;

namespace {
struct EntryDef {
    const char* name;  // widget name, also the image name
    int opens;
};
// Indexed by Option::Entry, so the order here must match the enum and the handler list.
constexpr EntryDef kEntries[Option::EntryCount] = {
    {"output_set", PageId::OutputSet},       {"input_cut", PageId::InputCut},
    {"image_layout", PageId::ImageLayout},   {"link_set", PageId::LinkOption},
    {"image_quality", PageId::ImageQuality}, {"test_chart", PageId::TestChart},
    {"smart_mapping", PageId::SmartMapping}, {"AdvanceButton", PageId::AdvancedOption},
};
const QSize kIconSize(55, 60);

// Two rows of four under the title.
QRect entryGeometry(int i) { return QRect(8 + 78 * (i % 4), 36 + 88 * (i / 4), 70, 82); }

QString entryImage(int i) {
    // The English advanced-menu picture has its own name.
    if (i == Option::AdvanceEntry && Language::current() == Language::English)
        return ":/png/en_advance_option.png";
    return Language::image(kEntries[i].name);
}
}  // namespace

Option::Option(QWidget* parent) : MenuPage(PageId::Option, "Option", parent) {
    g_option = this;
    using Slot = void (Option::*)();
    // Same order as kEntries, so entry i runs handlers[i].
    const Slot handlers[EntryCount] = {
        &Option::on_output_set_clicked,    &Option::on_input_cut_clicked,
        &Option::on_image_layout_clicked,  &Option::on_link_set_clicked,
        &Option::on_image_quality_clicked, &Option::on_test_chart_clicked,
        &Option::on_smart_mapping_clicked, &Option::on_AdvanceButton_clicked,
    };
    for (int i = 0; i < EntryCount; ++i) {
        buttons_[i] = makeButton(kEntries[i].name, entryGeometry(i));
        Slot slot = handlers[i];
        // The member pointer is copied into the lambda and called on this page when the entry is
        // chosen.
        addEntry(buttons_[i], menuSheets(), [this, slot] { (this->*slot)(); });
    }
    // Smart mapping waits for language_changed, which follows at once.
    setEntryEnabled(SmartMappingEntry, false);
    language_changed();
}

Option::~Option() {
    if (g_option == this) g_option = nullptr;
}

void Option::language_changed() {
    setTitle(Language::pick("设置", "Setting", "Настройки", "Cài đặt"));
    for (int i = 0; i < EntryCount; ++i) setButtonImage(buttons_[i], entryImage(i), kIconSize);
    // Every language change enables the smart mapping entry, which the constructor disabled.
    setEntryEnabled(SmartMappingEntry, true);
}

int Option::parentPageId() const { return PageId::Main; }

void Option::redrawParent() { Pages::redraw(PageId::Main); }

void Option::on_output_set_clicked() { openChild(kEntries[OutputSetEntry].opens); }
void Option::on_input_cut_clicked() { openChild(kEntries[InputCutEntry].opens); }
void Option::on_image_layout_clicked() { openChild(kEntries[ImageLayoutEntry].opens); }
void Option::on_link_set_clicked() { openChild(kEntries[LinkSetEntry].opens); }
void Option::on_image_quality_clicked() { openChild(kEntries[ImageQualityEntry].opens); }
void Option::on_test_chart_clicked() { openChild(kEntries[TestChartEntry].opens); }
void Option::on_smart_mapping_clicked() { openChild(kEntries[SmartMappingEntry].opens); }
void Option::on_AdvanceButton_clicked() { openChild(kEntries[AdvanceEntry].opens); }
