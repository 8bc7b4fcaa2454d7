/*
 * Builds the factory page from FormPage helpers: a language choice box and three reset buttons,
 * each added as a ring entry with its handler. Choosing a language writes it into the scaler
 * image, sets g_language and re-texts the page. A reset runs FactoryReset with the matching Keep,
 * then resetDone re-texts the page and reselects the language from the values the reset left.
 * syncUpdate rereads the language only while no entry is being edited, and the page closes back to
 * AdvancedOption.
 */
#include "ui/factory.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "core/global.h"
#include "core/image_map.h"
#include "core/kelrampara.h"
#include "core/param_image.h"
#include "ui/factory_reset.h"
#include "ui/language.h"
#include "ui/page_ids.h"
#include "ui/page_registry.h"
#include "ui/scaler_write.h"
#include "ui/tip.h"

factory* g_factory = nullptr;

namespace M = ImageMap;

factory::factory(QWidget* parent) : FormPage(PageId::Factory, "factory", parent) {
    // Points the global at the live page so other code can reach it; the destructor clears it.
    g_factory = this;
    languageLabel_ = addLabel(QRect(16, 36, 130, 30), 13);
    language_ = addChoice("comboBox_lang", QRect(150, 36, 154, 30));
    // Each language under its own name, whatever the panel shows now.
    language_->addItems({QString::fromUtf8("中文"), "English", QString::fromUtf8("Русский"),
                         QString::fromUtf8("Tiếng Việt")});
    addEntry(language_, choiceSheets(), [this] { on_Button_lang_clicked(); });
    resetCaption_ = addLabel(QRect(16, 74, 288, 20), 13);
    const char* const names[3] = {"Button_reset1", "Button_reset2", "Button_reset3"};
    for (int i = 0; i < 3; ++i) {
        // Stacked 36 px apart, so the buttons sit at y 98, 134 and 170.
        resets_[i] = addButton(names[i], QRect(16, 98 + 36 * i, 288, 32));
    }
    addEntry(resets_[0], buttonSheets(), [this] { on_Button_reset1_clicked(); });
    addEntry(resets_[1], buttonSheets(), [this] { on_Button_reset2_clicked(); });
    addEntry(resets_[2], buttonSheets(), [this] { on_Button_reset3_clicked(); });
    hint_ = addLabel(QRect(16, 208, 288, 24), 11, Qt::AlignCenter);
    hint_->setObjectName("label_hint");
    hint_->setStyleSheet("color: rgb(204, 204, 204);");
    // The notice takes the same slot as the hint (y 206 against 208); the full reset hides the
    // hint before it puts its failure text there.
    notice_->setGeometry(16, 206, 288, 28);
    notice_->setAlignment(Qt::AlignCenter);
    // Texts first, then the selection read from the stored language.
    language_changed();
    para_init();
}

factory::~factory() {
    // Cleared only while the global still names this page, so a newer page that took it over keeps
    // it.
    if (g_factory == this) g_factory = nullptr;
}

void factory::language_changed() {
    setTitle(Language::pick("工厂设置", "Factory setup", "Системные настройки",
                            "Khôi phục cài đăt gốc"));
    languageLabel_->setText(Language::pick("语言", "language", "Язык", "Ngôn ngữ"));
    resetCaption_->setText(
        Language::pick("工厂复位", "Factory reset", "Заводской сброс", "Khôi phục cài đặt gốc"));
    resets_[0]->setText(Language::pick("保持IP不变", "Keep IP", "Сохранить IP", "Giữ nguyên IP"));
    resets_[1]->setText(Language::pick("IP和EDID保持不变", "Keep IP,EDIP", "Сохранить IP и EDID",
                                       "IP và EDID vẫn giữ nguyên"));
    resets_[2]->setText(Language::pick("全部恢复出厂设置", "Reset ALL", "Сбросить все",
                                       "Khôi phục cài đặt gốc tất cả"));
    hint_->setText(Language::pick("点击OK应用", "Press Ok", "Нажмите ОК", "Đồng ý"));
}

// The box's item order is read as the Language numbering, so the list in the constructor must
// follow that order.
void factory::para_init() {
    // The language the panel shows (an unknown number shows English).
    language_->setCurrentIndex(static_cast<int>(Language::current()));
}

void factory::syncUpdate(int code) {
    FormPage::syncUpdate(code);
    // While the choice is open, a sync does not move it away from what the user is picking.
    if (!editing()) para_init();
}

void factory::on_Button_lang_clicked() {
    // The ring stays on the language box while the choice is open.
    ring_.setIndex(LanguageBox);
    editChoice(language_, [this](int language) { chooseLanguage(language); });
}

void factory::chooseLanguage(int language) {
    // Choosing the stored language writes nothing.
    if (static_cast<uint32_t>(language) == KelRamPara::pInstance()->get(M::kLanguage)) return;
    writeForScaler([language](ParamImage& image) { image.set(M::kLanguage, language); });
    // The global follows the image, so that language_changed picks the new texts.
    g_language = static_cast<uint8_t>(language);
    language_changed();
}

void factory::on_Button_reset1_clicked() {
    FactoryReset::run(FactoryReset::Keep::Network);
    resetDone();
}

void factory::on_Button_reset2_clicked() {
    FactoryReset::run(FactoryReset::Keep::NetworkAndEdid);
    resetDone();
}

void factory::on_Button_reset3_clicked() {
    const bool stored = FactoryReset::run(FactoryReset::Keep::Nothing);
    // resetDone clears the notice, so the failure text is set after it and stays shown.
    resetDone();
    if (!stored) {
        hint_->hide();
        setNotice(Language::pick("网络设置未能保存", "The network settings could not be stored",
                                 "Сетевые настройки не сохранены", "Không lưu được cài đặt mạng"));
    }
}

// The language may have gone back to the factory one as well.
void factory::resetDone() {
    clearNotice();
    hint_->show();
    language_changed();
    para_init();
    // A reset can change the language, so this refresh must come after the reset and not before
    // it.
    showNotice(1);
}

int factory::parentPageId() const { return PageId::AdvancedOption; }

void factory::redrawParent() { Pages::redraw(PageId::AdvancedOption); }

// The mode key closes these pages along with this one.
QVector<int> factory::modeAlsoCloses() const { return {PageId::AdvancedOption, PageId::Option}; }

void registerFactoryPage() {
    // The registry builds the page on demand from this factory function.
    Pages::registerFactory(PageId::Factory,
                           [](QWidget* parent) -> QWidget* { return new factory(parent); });
}
