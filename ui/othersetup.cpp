/*
 * Edits five rows of other settings, audio window and sound, switch effect, projection, WiFi and
 * dot-by-dot, through six combo boxes whose ring order follows Entry. para_init reads a snapshot
 * of the KelRamPara image into the boxes, and syncUpdate repeats it unless a box is being edited.
 * Choosing in a box runs applyRow, which writes the change through writeForScaler; the switch-mode
 * row also calls ram_para_save, and the projection box writes nothing.
 */
#include "ui/othersetup.h"

#include <QComboBox>
#include <QLabel>

#include "core/image_map.h"
#include "core/kelrampara.h"
#include "core/param_image.h"
#include "ui/language.h"
#include "ui/page_ids.h"
#include "ui/page_registry.h"
#include "ui/scaler_write.h"

othersetup* g_othersetup = nullptr;

namespace M = ImageMap;

namespace {
// Sound is written as kSoundOn and read back by testing kSoundBit alone.
constexpr uint32_t kSoundOn = 0x80FF;
constexpr uint32_t kSoundBit = 0x8000;
constexpr uint32_t kFadeFlag = 0x04;

QStringList onOff() {
    return {Language::pick("开", "On", "Вкл", "Bật"), Language::pick("关", "Off", "Выкл", "Tắt")};
}
// Entry 0 is "on" in every on/off box.
int onOffIndex(bool on) { return on ? 0 : 1; }
}  // namespace

othersetup::othersetup(QWidget* parent) : FormPage(PageId::OtherSetup, "othersetup", parent) {
    g_othersetup = this;
    for (int r = 0; r < RowCount; ++r) {
        rows_[r] = addLabel(QRect(8, 34 + 36 * r, 112, 30), 12);
        rows_[r]->setWordWrap(true);
    }
    // Listed in Entry order; the first two share the volume row, window then on/off.
    const struct {
        const char* name;
        QRect where;
    } boxes[EntryCount] = {
        {"comboBox_volume", QRect(124, 34, 100, 30)},
        {"comboBox_sound", QRect(230, 34, 82, 30)},
        {"comboBox_switch", QRect(124, 70, 188, 30)},
        {"comboBox_projection", QRect(124, 106, 188, 30)},
        {"comboBox_wifi", QRect(124, 142, 188, 30)},
        {"comboBox_dbd", QRect(124, 178, 188, 30)},
    };
    for (int e = 0; e < EntryCount; ++e) {
        boxes_[e] = addChoice(boxes[e].name, boxes[e].where);
        // One handler serves every box and tells them apart by the focused ring position.
        addEntry(boxes_[e], choiceSheets(), [this] { on_button_box_clicked(); });
    }
    notice_->hide();
    language_changed();
    para_init();
}

othersetup::~othersetup() {
    if (g_othersetup == this) g_othersetup = nullptr;
}

void othersetup::language_changed() {
    setTitle(Language::pick("其它设置", "Other Settings", "Другие настройки", "Cài đặt khác"));
    rows_[VolumeRow]->setText(Language::pick("音量", "Volume", "Громкость", "Âm lượng"));
    rows_[SwitchRow]->setText(
        Language::pick("切换特效", "Switch mode", "Переключение", "Chuyển cảnh"));
    rows_[ProjectionRow]->setText(
        Language::pick("投屏设备", "Projection", "Проекция", "Trình chiếu"));
    rows_[WifiRow]->setText(Language::pick("WIFI状态", "Wifi state", "Wi-Fi", "Wifi"));
    rows_[DbdRow]->setText(Language::pick("点对点", "DBD", "Точка-точка", "Điểm-điểm"));
    // Refills the window list so its names follow the language; fillWindows keeps the chosen
    // window.
    fillWindows();
    for (Entry e : {VolumeOnOff, Projection, WifiState, DotByDot}) setChoices(boxes_[e], onOff());
    setChoices(boxes_[SwitchMode],
               {Language::pick("无缝快切", "Seamless", "Быстро", "Chuyển đổi ngay"),
                Language::pick("淡入淡出", "Fade", "Плавно", "Mờ dần")});
}

// The windows shown on the screen; window 1 always counts.
void othersetup::fillWindows() {
    QComboBox* box = boxes_[VolumeWindow];
    // The window number of the current item, or -1 when the box is empty.
    const int chosen = box->currentData().isValid() ? box->currentData().toInt() : -1;
    const ParamImage image = KelRamPara::pInstance()->snapshot();
    box->clear();
    const QString format = Language::pick("画面%1", "image%1", "Канал%1", "Hình ảnh%1");
    for (int w = 0; w < M::kWindowCount; ++w)
        if (w == 0 || image.get(M::window(w).enable) != 0) box->addItem(format.arg(w + 1), w);
    const int at = box->findData(chosen);
    // If the chosen window is no longer listed, the first item is chosen.
    box->setCurrentIndex(at >= 0 ? at : 0);
}

void othersetup::para_init() {
    const ParamImage image = KelRamPara::pInstance()->snapshot();
    int audio = static_cast<int>(image.get(M::kSelectedWindow));
    // An out-of-range selected window falls back to window 1.
    if (audio >= M::kWindowCount) audio = 0;
    fillWindows();
    const int at = boxes_[VolumeWindow]->findData(audio);
    boxes_[VolumeWindow]->setCurrentIndex(at >= 0 ? at : 0);
    boxes_[VolumeOnOff]->setCurrentIndex(onOffIndex(image.get(M::window(audio).sound) & kSoundBit));
    // Only 1 means fade; any other stored value shows as seamless.
    boxes_[SwitchMode]->setCurrentIndex(image.get(M::kSwitchEffect) == 1 ? 1 : 0);
    // Only 1 in kWifiOff shows WiFi as off.
    boxes_[WifiState]->setCurrentIndex(onOffIndex(image.get(M::kWifiOff) != 1));
    boxes_[DotByDot]->setCurrentIndex(onOffIndex(image.get(M::kDotByDot) == 1));
}

void othersetup::syncUpdate(int code) {
    FormPage::syncUpdate(code);
    // Not while a box is being edited, so a sync cannot overwrite the user's pending choice.
    if (!editing()) para_init();
}

void othersetup::on_button_box_clicked() {
    // Boxes were added in Entry order, so the ring position is the Entry.
    const Entry entry = static_cast<Entry>(focusIndex());
    editChoice(boxes_[entry], [this, entry](int) { applyRow(entry); });
}

void othersetup::applyRow(Entry entry) {
    // Index 0 is "on" for the on/off boxes; for SwitchMode index 0 means seamless.
    const bool on = boxes_[entry]->currentIndex() == 0;
    switch (entry) {
        case VolumeWindow:
        case VolumeOnOff: {
            // Both volume boxes write together, using the window number from the item's data, not
            // its index.
            const int w = boxes_[VolumeWindow]->currentData().toInt();
            const bool sound = boxes_[VolumeOnOff]->currentIndex() == 0;
            writeForScaler([w, sound](ParamImage& image) {
                image.set(M::kSelectedWindow, w);
                image.set(M::window(w).sound, sound ? kSoundOn : 0);
            });
            break;
        }
        case SwitchMode: {
            const bool fade = boxes_[SwitchMode]->currentIndex() == 1;
            writeForScaler([fade](ParamImage& image) {
                image.set(M::kSwitchEffect, fade ? 1 : 0);
                for (int w = 0; w < M::kWindowCount; ++w) {
                    const M::Field flags = M::window(w).flagsLow;
                    const uint32_t v = image.get(flags);
                    // Sets or clears the fade flag in each window's low flags, keeping the other
                    // bits.
                    image.set(flags, fade ? (v | kFadeFlag) : (v & ~kFadeFlag));
                }
                // Switching to seamless leaves the stored fade times as they are.
                if (!fade) return;
                for (int layer = 0; layer < M::kFadePairs; ++layer) {
                    image.set({M::fade(layer).in.offset, 1}, kFadeTime);
                    image.set({M::fade(layer).out.offset, 1}, kFadeTime);
                }
            });
            // Only this row also calls ram_para_save after the write.
            KelRamPara::pInstance()->ram_para_save();
            break;
        }
        case Projection:
            break;  // nothing to switch on this box
        case WifiState:
            // The WiFi manager starts or stops the access point from this byte.
            writeForScaler([on](ParamImage& image) { image.set(M::kWifiOff, on ? 0 : 1); });
            break;
        case DotByDot:
            writeForScaler([on](ParamImage& image) {
                image.set(M::kDotByDot, on ? 1 : 0);
                for (int w = 0; w < M::kWindowCount; ++w) {
                    const M::Field dbd = M::window(w).dotByDot;
                    // Sets bit 0 of every window's dot-by-dot field to the choice and keeps the
                    // other bits: 0x6 with on becomes 0x7.
                    image.set(dbd, (image.get(dbd) & ~1u) | (on ? 1u : 0u));
                }
            });
            break;
        default:
            break;
    }
}

int othersetup::parentPageId() const { return PageId::AdvancedOption; }

void othersetup::redrawParent() { Pages::redraw(PageId::AdvancedOption); }

QVector<int> othersetup::modeAlsoCloses() const { return {PageId::Option}; }

void registerOtherSetupPage() {
    Pages::registerFactory(PageId::OtherSetup,
                           [](QWidget* parent) -> QWidget* { return new othersetup(parent); });
}
