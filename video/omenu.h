#pragma once
#include <QString>
#include <string>

class OsdChip;
class OsdControl;

// One banner of "/data/configs/omenu.json".
struct OMENU_PARA {
    bool used = false;  // false: an empty entry, nothing to show
    int type = 0;       // 0 text, otherwise bitmap
    std::string status = "off";
    int x = 0, y = 0, w = 0, h = 0;
    int effect = 0, speed = 0, staytime = 0;
    std::string back_enable = "off", back_color = "000000", back_layer = "top";
    int startx = 0, starty = 0, fontw = 32, fonth = 32, wordspace = 0, verticalspace = 0;
    std::string font_color = "FFFFFF";
    std::string texts;
    int bmp_start = 0, bmp_end = 0;
};

struct OSD_LIST {
    static constexpr int kMaxEntries = 3;
    std::string name;
    int osdcount = 0;
    int oactcount = 0;
    OMENU_PARA entry[kMaxEntries];
};

namespace Omenu {
constexpr const char* kPath = "/data/configs/omenu.json";
// Larger files are not menus: refused unread.
constexpr qint64 kMaxFileSize = 256 * 1024;
}  // namespace Omenu

// Reads the menu file (`path` before the root prefix). 0 when read; on a
// missing, oversized or malformed file -1, `list` holds the defaults (no
// banner), a log line says why, and the file itself is left as it is.
int get_json_omenu_para(const QString& path, OSD_LIST* list);
// Writes the menu file whole (atomically); false when it cannot be written.
bool save_json_omenu(const QString& path, const OSD_LIST& list);
// Turns one entry into the banner's parameter words and text.
void set_OSD_para(const OMENU_PARA* entry, OsdChip& chip, OsdControl& osd);

// "RRGGBB" as the chip's BBGGRR; -1 for text that is not six hex digits.
long rgbToBgr(const std::string& rrggbb);
