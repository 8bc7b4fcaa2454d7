/*
 * Loads, saves and applies the OSD banner menus kept as JSON. get_json_omenu_para checks the
 * file's size and nesting depth and parses it into a local OSD_LIST of at most kMaxEntries
 * entries. It hands the list to the caller only when the whole parse succeeded. save_json_omenu
 * writes the used entries back with the same key layout. set_OSD_para turns one entry into
 * numbered OsdControl items and the text lines, in an order where some items depend on earlier
 * ones. rgbToBgr converts the file's colour text into the chip's byte order.
 */
#include "video/omenu.h"

#include <algorithm>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cctype>
#include <sstream>
#include <vector>

#include "common/json_nesting.h"
#include "core/atomic_file.h"
#include "core/global.h"
#include "core/log_msg.h"
#include "core/paths.h"
#include "video/osd_control.h"

namespace pt = boost::property_tree;

namespace {

// A number that is there must be a number: a wrong type is a broken file,
// not a zero.
int num(const pt::ptree& t, const char* path, int fallback) {
    // get<int> throws ptree_bad_data on text that is not an integer; get_json_omenu_para catches
    // it and refuses the file, e.g. "x": "abc" rejects the menu instead of giving x = 0.
    return t.get_child_optional(path) ? t.get<int>(path) : fallback;
}

void readEntry(const pt::ptree& e, OMENU_PARA& m) {
    // Each entry that is read is marked used, even if none of its keys are present.
    m.used = true;
    m.type = num(e, "type", 0);
    m.status = e.get<std::string>("status", "off");
    m.x = num(e, "pos.x", 0);
    m.y = num(e, "pos.y", 0);
    m.w = num(e, "pos.w", 0);
    m.h = num(e, "pos.h", 0);
    m.effect = num(e, "act.effect", 0);
    m.speed = num(e, "act.speed", 0);
    m.staytime = num(e, "act.staytime", 0);
    m.back_enable = e.get<std::string>("backpara.enable", "off");
    m.back_color = e.get<std::string>("backpara.color", "000000");
    m.back_layer = e.get<std::string>("backpara.layer", "top");
    m.startx = num(e, "fontpara.startx", 0);
    m.starty = num(e, "fontpara.starty", 0);
    m.fontw = num(e, "fontpara.fontw", 32);
    m.fonth = num(e, "fontpara.fonth", 32);
    m.wordspace = num(e, "fontpara.wordspace", 0);
    m.verticalspace = num(e, "fontpara.verticalspace", 0);
    m.font_color = e.get<std::string>("fontpara.color", "FFFFFF");
    m.texts = e.get<std::string>("texts", "");
    m.bmp_start = num(e, "bmppara.start", 0);
    m.bmp_end = num(e, "bmppara.end", 0);
}

void printEntry(int n, const OMENU_PARA& m) {
    debugPrint("\n *************************osd%d start******************************** ", n);
    debugPrint("  type: %d , status: %s \n", m.type, m.status.c_str());
    debugPrint("  pos_x: %d , pos_y: %d , pos_w: %d , pos_h: %d \n", m.x, m.y, m.w, m.h);
    debugPrint("  effect: %d , speed: %d , staytime: %d \n", m.effect, m.speed, m.staytime);
    debugPrint("  backpara_enable: %s , backpara_color: %s ,backpara_layer:%s\n",
               m.back_enable.c_str(), m.back_color.c_str(), m.back_layer.c_str());
    debugPrint("  startx: %d , starty: %d , fontw: %d , fonth: %d \n", m.startx, m.starty, m.fontw,
               m.fonth);
    debugPrint("  wordspace: %d , verticalspace: %d , font_color: %s \n", m.wordspace,
               m.verticalspace, m.font_color.c_str());
    debugPrint("  texts: %s \n", m.texts.c_str());
    debugPrint("\n *************************osd%d over********************************* ", n);
}

// UTF-8 to code points; a broken sequence becomes U+FFFD.
std::vector<uint32_t> codePoints(const std::string& s) {
    std::vector<uint32_t> out;
    QString q = QString::fromUtf8(s.data(), static_cast<int>(s.size()));
    // toUcs4 joins surrogate pairs, so a character above U+FFFF arrives as one value, e.g.
    // U+1F600; OsdControl later turns such values into U+FFFD.
    for (uint c : q.toUcs4()) out.push_back(c);
    return out;
}

}  // namespace

long rgbToBgr(const std::string& rrggbb) {
    // The length and hex-digit checks mean stoul can neither throw nor read a sign or prefix.
    // Example: "FF8000" is 0xFF8000, which swaps to 0x0080FF.
    if (rrggbb.size() != 6) return -1;
    for (char c : rrggbb)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return -1;
    unsigned long rgb = std::stoul(rrggbb, nullptr, 16);
    return static_cast<long>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

int get_json_omenu_para(const QString& path, OSD_LIST* list) {
    *list = OSD_LIST();
    QString mapped = Paths::map(path);
    QByteArray text;
    if (!AtomicFile::read(mapped, text, Omenu::kMaxFileSize + 1)) {
        writeLogMsg(2, "OSD menu " + path + " missing: no banner");
        return -1;
    }
    if (text.size() > Omenu::kMaxFileSize) {
        writeLogMsg(2, "OSD menu " + path + " too large: no banner, file kept");
        return -1;
    }
    if (!jsonNestingWithin(std::string_view(text.constData(), static_cast<size_t>(text.size())))) {
        writeLogMsg(2, "OSD menu " + path + " unreadable (" +
                           QString::fromStdString(jsonNestingFault()) + "): no banner, file kept");
        return -1;
    }
    // Parsed into a local list so that an exception part-way through never leaves half an entry
    // list in *list.
    OSD_LIST read;
    try {
        pt::ptree root;
        std::istringstream in(text.toStdString());
        pt::read_json(in, root);
        read.name = root.get<std::string>("name", "");
        read.osdcount = num(root, "osdcount", 0);
        read.oactcount = num(root, "oactcount", 0);
        int n = 0;
        if (auto menu = root.get_child_optional("menu")) {
            for (const auto& item : *menu) {
                // Entries beyond kMaxEntries are dropped without a log line.
                if (n == OSD_LIST::kMaxEntries) break;
                // An entry may be given as is or wrapped as {"osdN": {...}}.
                const pt::ptree* e = &item.second;
                // The wrapper key follows the entry's position: the second element may be {"osd2":
                // {...}}, but an "osd1" wrapper in that slot is read as an entry with no known
                // keys.
                std::string wrap = "osd" + std::to_string(n + 1);
                if (auto inner = item.second.get_child_optional(wrap)) e = &*inner;
                readEntry(*e, read.entry[n++]);
            }
        }
    } catch (const pt::ptree_error& e) {
        debugPrint("json error: %s", e.what());
        writeLogMsg(2, "OSD menu " + path + " unreadable (" + QString::fromUtf8(e.what()) +
                           "): no banner, file kept");
        return -1;
    }
    *list = read;
    debugPrint(" \n file_name: %s , osdcount: %d , oactcount: %d\n", list->name.c_str(),
               list->osdcount, list->oactcount);
    for (int i = 0; i < OSD_LIST::kMaxEntries; ++i)
        if (list->entry[i].used) printEntry(i + 1, list->entry[i]);
    return 0;
}

bool save_json_omenu(const QString& path, const OSD_LIST& list) {
    pt::ptree root, menu;
    root.put("name", list.name);
    root.put("osdcount", list.osdcount);
    root.put("oactcount", list.oactcount);
    for (const auto& m : list.entry) {
        // Unused entries are skipped and the wrapped form is never written, so after a reload the
        // remaining entries move to the lowest slots.
        if (!m.used) continue;
        pt::ptree e;
        e.put("type", m.type);
        e.put("status", m.status);
        e.put("pos.x", m.x);
        e.put("pos.y", m.y);
        e.put("pos.w", m.w);
        e.put("pos.h", m.h);
        e.put("act.effect", m.effect);
        e.put("act.speed", m.speed);
        e.put("act.staytime", m.staytime);
        e.put("backpara.enable", m.back_enable);
        e.put("backpara.color", m.back_color);
        e.put("backpara.layer", m.back_layer);
        e.put("fontpara.startx", m.startx);
        e.put("fontpara.starty", m.starty);
        e.put("fontpara.fontw", m.fontw);
        e.put("fontpara.fonth", m.fonth);
        e.put("fontpara.wordspace", m.wordspace);
        e.put("fontpara.verticalspace", m.verticalspace);
        e.put("fontpara.color", m.font_color);
        e.put("texts", m.texts);
        e.put("bmppara.start", m.bmp_start);
        e.put("bmppara.end", m.bmp_end);
        menu.push_back({"", e});
    }
    root.add_child("menu", menu);
    std::ostringstream out;
    pt::write_json(out, root);
    return AtomicFile::write(Paths::map(path), QByteArray::fromStdString(out.str()));
}

void set_OSD_para(const OMENU_PARA* entry, OsdChip& chip, OsdControl& osd) {
    if (!entry || !entry->used) return;
    const OMENU_PARA& m = *entry;
    // A rectangle off the screen or negative is pulled back onto it.
    int w = std::clamp(m.w, 0, std::max(0, chip.ledWidth()));
    int y = std::clamp(m.y, 0, std::max(0, chip.ledHeight()));
    chip.load_char();
    // Order matters here. Item 6 turns the width into a right margin using item 5's x, and item 8
    // turns the height into a bottom margin using item 7's y, so each offset must be sent before
    // its size.
    osd.kelApi_OsdSet(5, static_cast<uint32_t>(std::max(0, m.x)));
    osd.kelApi_OsdSet(6, static_cast<uint32_t>(w));
    osd.kelApi_OsdSet(7, static_cast<uint32_t>(y));
    osd.kelApi_OsdSet(8, static_cast<uint32_t>(std::max(0, m.h)));
    // Type 0 (text) selects character data mode; any other type selects bitmap mode.
    osd.kelApi_OsdSet(3, m.type == 0);

    if (m.fontw == 32 && m.fonth == 32) {
        osd.kelApi_OsdSet(1, 0), osd.kelApi_OsdSet(2, 0), osd.kelApi_OsdSet(14, 0);
    } else if (m.fontw == 64 && m.fonth == 64) {
        osd.kelApi_OsdSet(1, 0), osd.kelApi_OsdSet(2, 0), osd.kelApi_OsdSet(14, 1);
    } else if (m.fontw == 128 && m.fonth == 128) {  // the 64-dot font zoomed twice
        osd.kelApi_OsdSet(1, 1), osd.kelApi_OsdSet(2, 1), osd.kelApi_OsdSet(14, 1);
    } else {
        osd.kelApi_OsdSet(14, 0);
    }
    osd.kelApi_OsdSet(21, static_cast<uint32_t>(m.startx));
    osd.kelApi_OsdSet(22, static_cast<uint32_t>(m.starty));

    std::vector<std::vector<uint32_t>> lines;
    std::string rest = m.texts;
    // The text is split on '\n' into at most kMaxLines lines, and text past the last allowed line
    // is dropped; "A\nB\n" gives "A", "B" and an empty third line.
    while (static_cast<int>(lines.size()) < OsdControl::kMaxLines) {
        size_t nl = rest.find('\n');
        lines.push_back(codePoints(rest.substr(0, nl)));
        if (nl == std::string::npos) break;
        rest = rest.substr(nl + 1);
    }
    std::vector<int> lengths;
    // The pointers point into `lines`, so they are valid only for the duration of the call below.
    std::vector<const uint32_t*> ptrs;
    for (const auto& l : lines) {
        lengths.push_back(static_cast<int>(l.size()));
        ptrs.push_back(l.data());
    }
    osd.kelApi_OsdSetUnicode(static_cast<int>(lines.size()), lengths.data(), ptrs.data());

    long fg = rgbToBgr(m.font_color);
    // An invalid font colour falls back to white.
    osd.kelApi_OsdSet(17, static_cast<uint32_t>(fg < 0 ? 0xFFFFFF : fg));
    // Item 13 keeps only the low 8 bits, so speed 30 becomes 300 and is stored as 44.
    osd.kelApi_OsdSet(13, static_cast<uint32_t>(m.speed * 10));
    // Any value other than "off" enables the background. An invalid background colour becomes 0,
    // and with the background off, item 18 makes it transparent.
    if (m.back_enable != "off") {
        long bg = rgbToBgr(m.back_color);
        osd.kelApi_OsdSet(16, static_cast<uint32_t>(bg < 0 ? 0 : bg));
        osd.kelApi_OsdSet(18, 0);
    } else {
        osd.kelApi_OsdSet(18, 1);
    }
    // Effects 0..4 map to scroll modes; an effect outside that range leaves the scroll mode as it
    // was.
    static const int scrollByEffect[5] = {0, 3, 4, 1, 2};
    if (m.effect >= 0 && m.effect <= 4) osd.kelApi_OsdSet(4, scrollByEffect[m.effect]);
    osd.kelApi_OsdSet(0, m.status == "on");
    // The bottom layer is chosen only when back_layer is exactly "buttom".
    osd.kelApi_OsdSet(33, m.back_layer == "buttom");
    osd.kelApi_OsdSet(34, static_cast<uint32_t>(m.wordspace));
    osd.kelApi_OsdSet(35, static_cast<uint32_t>(m.verticalspace));
}
