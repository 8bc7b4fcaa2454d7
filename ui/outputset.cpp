/*
 * Builds the output menu: two buttons that open the LED screen page and the port output page, and
 * a hint label with the LED width and height read from the parameter image. The constructor lays
 * out the widgets and ends with language_changed, which sets every text and the hint. syncUpdate
 * calls the base refresh first and then rewrites the hint. Back goes to the option page and
 * redraws it, and Mode closes the option page as well.
 */
#include "ui/outputset.h"

#include <QLabel>
#include <QPushButton>

#include "core/image_map.h"
#include "core/kelrampara.h"
#include "ui/language.h"
#include "ui/page_ids.h"

// Set by the constructor and cleared by the destructor only while it still points at that object,
// so destroying an older menu cannot clear a newer one.
OutputSet* g_outputset = nullptr;

namespace {
const MenuPage::TextEntry kLedSet{"Button_ledset", "LED设置", "LED Setting", "Настройки\nLED",
                                  "Cài đặt\nLED"};
const MenuPage::TextEntry kLanSet{"Button_lanset", "网口输出", "Port output", "Настройка\nLAN",
                                  "Cài đặt\ncổng MẠNG"};
}  // namespace

OutputSet::OutputSet(QWidget* parent) : MenuPage(PageId::OutputSet, "OutputSet", parent) {
    g_outputset = this;
    ledset_ = makeButton(kLedSet.name, QRect(25, 50, 130, 80));
    lanset_ = makeButton(kLanSet.name, QRect(165, 50, 130, 80));
    addEntry(ledset_, outputSheets(), [this] { on_Button_ledset_clicked(); });
    addEntry(lanset_, outputSheets(), [this] { on_Button_lanset_clicked(); });

    hint_ = new QLabel(this);
    hint_->setObjectName("label_hint");
    hint_->setGeometry(10, 142, 300, 60);
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);
    hint_->setStyleSheet("color: rgb(255, 255, 255);");
    QFont font = hint_->font();
    font.setPixelSize(13);
    hint_->setFont(font);

    // Runs last because it writes to ledset_, lanset_ and hint_, which must already exist.
    language_changed();
}

OutputSet::~OutputSet() {
    if (g_outputset == this) g_outputset = nullptr;
}

void OutputSet::language_changed() {
    setTitle(Language::pick("输出设置", "Output Seeting", "Выход", "Thông số đầu ra"));
    ledset_->setText(textOf(kLedSet));
    lanset_->setText(textOf(kLanSet));
    showScreenSize();
}

void OutputSet::syncUpdate(int code) {
    MenuPage::syncUpdate(code);
    showScreenSize();
}

QString OutputSet::hintText() const { return hint_->text(); }

void OutputSet::showScreenSize() {
    KelRamPara* image = KelRamPara::pInstance();
    // Stored as 16-bit words and shown signed.
    int width = static_cast<int16_t>(image->get(ImageMap::kLedWidth));
    // The cast makes a stored 0xFFFF show as -1 rather than 65535.
    int height = static_cast<int16_t>(image->get(ImageMap::kLedHeight));
    QString format = Language::pick("当前设置LED屏宽高为: %1x%2", "LED Screen can be set:%1x%2",
                                    "Текущий размер LED (px): %1x%2",
                                    "Gợi ý: Kích thước màn hình LED hiện tại::%1x%2");
    // arg fills %1 and then %2. A 1920 by 1080 screen gives "...:1920x1080" in English.
    hint_->setText(format.arg(width).arg(height));
}

int OutputSet::parentPageId() const { return PageId::Option; }

void OutputSet::redrawParent() { Pages::redraw(PageId::Option); }

QVector<int> OutputSet::modeAlsoCloses() const { return {PageId::Option}; }

void OutputSet::on_Button_ledset_clicked() { openChild(PageId::LedSet); }

void OutputSet::on_Button_lanset_clicked() { openChild(PageId::NetSet); }
