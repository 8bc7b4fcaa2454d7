/*
 * Collects the texts that describe one stored user mode: its name, LED size, brightness, contrast
 * and sound, each window's source and, when enabled, the OSD settings. The stored mode part is
 * laid over an empty ParamImage so the usual ImageMap field names read it, and OSD details come
 * from the mode's JSON file. A slot that is out of range or not saved returns the preview as it
 * was constructed, with saved left unset by this code.
 */
#include "ui/mode_preview.h"

#include <cstring>

#include "core/kelrampara.h"
#include "ui/language.h"
#include "ui/source_items.h"
#include "video/json_parse.h"
#include "video/omenu.h"

namespace M = ImageMap;

namespace {
// The stored mode part laid over an empty image, so the image's field names
// read it.
ParamImage storedImage(const KelRamPara::ModeRecord& record) {
    ParamImage image;
    // The first two bytes of the record are skipped; the next kModePartLength bytes land at
    // kModePartStart and the rest of the image keeps its constructed contents.
    std::memcpy(image.data() + KelRamPara::kModePartStart, record.data() + 2,
                KelRamPara::kModePartLength);
    return image;
}

QStringList osdLines(int slot) {
    OSD_LIST list;
    // The file name is slot + 1 as two zero-padded hex digits, e.g. slot 9 gives MO0A.json and
    // slot 15 gives MO10.json.
    const QString path = QString("/data/modes/MO%1.json").arg(slot + 1, 2, 16, QChar('0'));
    // A read or parse failure returns no lines, and only the first entry of the list is used.
    if (get_json_omenu_para(path, &list) != 0) return {};
    const OMENU_PARA& e = list.entry[0];
    const char* const effects[5][2] = {{"特技:静止", "effect:static"},
                                       {"特技:上移", "effect:move up"},
                                       {"特技:右移", "effect:move right"},
                                       {"特技:下移", "effect:move down"},
                                       {"特技:左移", "effect:move left"}};
    // An effect outside 0..4 is shown as the first effect.
    const int effect = e.effect >= 0 && e.effect < 5 ? e.effect : 0;
    // Only Chinese and English texts exist here, so Russian and Vietnamese show the English one.
    auto pick = [](const char* zh, const char* en) { return Language::pick(zh, en, en, en); };
    return {QString("osd [x:%1 y:%2 w:%3 h:%4]").arg(e.x).arg(e.y).arg(e.w).arg(e.h),
            pick("字体大小:", "font size:") + QString("%1x%2").arg(e.fontw).arg(e.fonth),
            pick("字-行间距 [h:", "space [h:") +
                QString("%1 v:%2]").arg(e.wordspace).arg(e.verticalspace),
            pick("字幕坐标[x:", "char[x:") + QString("%1 y:%2]").arg(e.startx).arg(e.starty),
            pick("速度:", "speed:") + QString::number(e.speed),
            pick(effects[effect][0], effects[effect][1])};
}
}  // namespace

ModePreview modePreview(int slot) {
    ModePreview p;
    KelRamPara* ram = KelRamPara::pInstance();
    // Nothing stored is read for an invalid or unsaved slot.
    if (slot < 0 || slot >= KelRamPara::kModeCount || !ram->KelUserModeSaved(slot)) return p;
    p.saved = true;
    const ParamImage stored = storedImage(ram->modeRecord(slot));
    // The current-mode index is 1-based, so slot 3 is current when it returns 4.
    p.current = ram->KelGetCurrentModeIndex() == slot + 1;

    ALIAS_PARA alias;
    // The alias is used only when it is found, not marked "off" and not empty; otherwise the name
    // is built from the 1-based slot number.
    if (JsonParse::pInstance()->get_json_alias_para(&alias, "usermode", slot) == 0 &&
        alias.valid != "off" && !alias.name.empty())
        p.name = Language::pick("名称:", "Name:", "Название:", "Tên:") +
                 QString::fromStdString(alias.name);
    else
        p.name = Language::pick("名称:用户模式%1", "Name:Mode%1", "Название:Слот%1", "Tên:Chế độ%1")
                     .arg(slot + 1);
    p.ledSize = Language::pick("LED参数:%1x%2", "LED size:%1x%2", "Размер LED:%1x%2",
                               "Kích thước LED:%1x%2")
                    .arg(static_cast<int16_t>(stored.get(M::kLedWidth)))
                    .arg(static_cast<int16_t>(stored.get(M::kLedHeight)));

    uint32_t audio = stored.get(M::kSelectedWindow);
    // A stored window number of 6 or more falls back to window 0.
    if (audio >= 6) audio = 0;
    const bool sound = stored.get(M::window(static_cast<int>(audio)).sound) & 0x8000;
    p.picture = Language::pick("亮度:%1 对比度:%2 音量:", "Bri:%1 CTRST:%2 Volume:",
                               "Яркость:%1 Контраст:%2 Громкость:", "Độ sáng:%1 Tương phản:%2 Âm:")
                    .arg(stored.get(M::kBrightness))
                    .arg(stored.get(M::kContrast)) +
                (sound ? Language::pick("开启", "ON", "Вкл", "Mở")
                       : Language::pick("关闭", "OFF", "Откл", "đóng"));

    for (int w = 0; w < ModePreview::kWindows; ++w) {
        // Window 0 is always shown as on; other windows follow their enable field.
        p.windowOn[w] = w == 0 || stored.get(M::window(w).enable) != 0;
        p.windows[w] = p.windowOn[w] ? windowSourceText(stored, w)
                                     : Language::pick("未开启", "Close", "Откл", "Đóng");
    }
    p.osd = stored.get(M::kOsdEnable) != 0;
    // The OSD file is read only when the mode has OSD enabled.
    if (p.osd) p.osdLines = osdLines(slot);
    return p;
}
