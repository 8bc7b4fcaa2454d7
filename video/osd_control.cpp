/*
 * Holds the OSD parameter set and up to kMaxLines lines of 16-bit character text, all under one
 * mutex. They are filled through numbered items (kelApi_OsdSet) and one text call
 * (kelApi_OsdSetUnicode). Items that need the chip reconfigured raise set_osd_request or
 * update_osd_request for other code to act on. Readers work on copies. window() derives the
 * visible area as the background size minus the four margins. calc_osd lays the text out as glyph
 * cells inside that area. set_scroll writes the scroll registers of every panel channel.
 */
#include "video/osd_control.h"

#include <algorithm>

#include "core/global.h"

namespace {
// Scroll registers of output channel 0 (bank 9); channel k is 16 banks on.
constexpr uint32_t kScrollMode = 0x093C01;
constexpr uint32_t kScrollSpeed = 0x093D01;
constexpr uint32_t kScrollWidth = 0x094002;
constexpr uint32_t kScrollHeight = 0x094202;
}  // namespace

OsdControl* OsdControl::pInstance() {
    static OsdControl instance;
    return &instance;
}

// Returns 1 for a known item and 0 for any other, which changes nothing and raises no request.
int OsdControl::kelApi_OsdSet(int item, uint32_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    debugPrint("[kelApi_OsdSet] type:%d, val:%x\n", item, value);
    const int v = static_cast<int>(value);
    const bool on = value != 0;
    bool setOsd = false, updateOsd = false;
    switch (item) {
        case 0:
            p_.PM_OSD_EN = on, setOsd = true;
            break;
        case 1:
            p_.PM_OSD_HZOOM_EN = on, setOsd = true;
            debugPrint("\t OSD horizontal zoom  %s\n", on ? "Enable" : "Disable");
            break;
        case 2:
            p_.PM_OSD_VZOOM_EN = on, setOsd = true;
            break;
        case 3:
            p_.PM_OSD_DATA_MODE = on, updateOsd = true;
            debugPrint("\t OSD data mode %s\n", on ? "char" : "bmp");
            break;
        case 4:
            // Kept to 0..8, e.g. 10 becomes 1.
            p_.PM_OSD_SCROLL_MODE = static_cast<int>(value % 9), setOsd = true;
            debugPrint("\t OSD scroll mode %d\n", p_.PM_OSD_SCROLL_MODE);
            break;
        case 5:
            p_.PM_OSD_OUTPUT_OFFSET[0] = v;
            break;
        // The width and height arrive as sizes; the chip wants the margins.
        // A banner wider than the area gets no negative margin.
        case 6:
            // Example: PS_BG_HACT 1920, x 100 and width 800 leave a right margin of 1020; items 19
            // and 5 must already be set.
            p_.PM_OSD_OUTPUT_OFFSET[1] =
                std::max(0, p_.PS_BG_HACT - v - p_.PM_OSD_OUTPUT_OFFSET[0]);
            break;
        case 7:
            p_.PM_OSD_OUTPUT_OFFSET[2] = v;
            break;
        case 8:
            p_.PM_OSD_OUTPUT_OFFSET[3] =
                std::max(0, p_.PS_BG_VACT - v - p_.PM_OSD_OUTPUT_OFFSET[2]);
            break;
        case 9:
        case 10:
        case 11:
        case 12:
            // Items 9..12 fill input offsets 0..3 in order.
            p_.PM_OSD_INPUT_OFFSET[item - 9] = v;
            break;
        case 13:
            p_.PM_OSD_SCROLL_SPEED = static_cast<int>(value & 0xFF), setOsd = true;
            debugPrint("\t OSD scroll speed %d\n", p_.PM_OSD_SCROLL_SPEED);
            break;
        case 14:
            p_.PM_OSD_CHAR_64DOT = on, updateOsd = true;
            debugPrint("\t OSD font %s\n", on ? "64x64" : "32x32");
            break;
        case 15:
            p_.PM_OSD_UPDATE_BUTTON = on, updateOsd = true;
            break;
        case 16:
            p_.PS_BG_COLOR = value & 0xFFFFFF;
            debugPrint("\t background color BBGGRR %08x\n", p_.PS_BG_COLOR);
            break;
        case 17:
            p_.PS_CHAR_COLOR = value & 0xFFFFFF;
            debugPrint("\t character color BBGGRR %08x\n", p_.PS_CHAR_COLOR);
            break;
        case 18:
            p_.PS_BG_TRANS = on;
            debugPrint("\t background transparent %s\n", on ? "Enable" : "Disable");
            break;
        case 19:
            p_.PS_BG_HACT = v;
            break;
        case 20:
            p_.PS_BG_VACT = v;
            break;
        case 21:
            p_.PS_CHAR_HST = v;
            break;
        case 22:
            p_.PS_CHAR_VST = v;
            break;
        case 32:
            // Item 32 changes no parameter: bit 7 raises the set request and bit 6 the update
            // request.
            if (value & 0x80) setOsd = true;
            if (value & 0x40) updateOsd = true;
            break;
        case 33:
            p_.layer_bottom = on;
            break;
        case 34:
            p_.word_space = v;
            break;
        case 35:
            p_.vertical_space = v;
            break;
        default:
            return 0;
    }
    if (setOsd) set_osd_request = 1;
    if (updateOsd) update_osd_request = 1;
    return 1;
}

int OsdControl::kelApi_OsdSetUnicode(int count, const int* lengths, const uint32_t* const* lines) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Every line is cleared first, so shorter new text leaves no old characters and lines past
    // count stay empty.
    for (auto& l : text_) l.fill(0);
    count = std::clamp(count, 0, kMaxLines);
    for (int n = 0; n < count; ++n) {
        // A line's length is clamped to kMaxLineChars, and a null lengths array makes every line
        // empty. Characters are stored as two big-endian bytes, e.g. 'A' becomes 0x00 0x41.
        int len = std::clamp(lengths ? lengths[n] : 0, 0, kMaxLineChars);
        for (int i = 0; i < len && lines && lines[n]; ++i) {
            // The chip's characters are 16 bits wide.
            uint32_t c = lines[n][i] > 0xFFFF ? 0xFFFD : lines[n][i];
            text_[n][2 * i] = static_cast<uint8_t>(c >> 8);
            text_[n][2 * i + 1] = static_cast<uint8_t>(c & 0xFF);
        }
    }
    lines_ = count;
    return 0;
}

OSD_PARAM OsdControl::params() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return p_;
}

OSD_WIN OsdControl::window() const {
    std::lock_guard<std::mutex> lock(mutex_);
    OSD_WIN w;
    w.HW = std::max(0, p_.PS_BG_HACT - p_.PM_OSD_OUTPUT_OFFSET[0] - p_.PM_OSD_OUTPUT_OFFSET[1]);
    w.VW = std::max(0, p_.PS_BG_VACT - p_.PM_OSD_OUTPUT_OFFSET[2] - p_.PM_OSD_OUTPUT_OFFSET[3]);
    return w;
}

int OsdControl::g_unicode_line() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

std::vector<uint8_t> OsdControl::line(int n) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Lines not set by the last text call give an empty vector.
    if (n < 0 || n >= lines_) return {};
    const auto& l = text_[n];
    size_t end = 0;
    while (end + 1 < l.size() && (l[end] || l[end + 1])) end += 2;
    return std::vector<uint8_t>(l.begin(), l.begin() + end + 2);
}

std::vector<OSD_GLYPH> OsdControl::calc_osd() const {
    // params() and window() take the same non-recursive mutex, so they run before it is locked
    // here.
    OSD_PARAM p = params();
    OSD_WIN win = window();
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<OSD_GLYPH> out;
    // Cells are 32 or 64 dots, each axis doubled by its zoom flag, and codes below 0x80 take half
    // the width; e.g. 64-dot with horizontal zoom gives 128-wide cells and 64-wide ASCII.
    const int dot = p.PM_OSD_CHAR_64DOT ? 64 : 32;
    const int cellW = dot * (p.PM_OSD_HZOOM_EN ? 2 : 1);
    const int cellH = dot * (p.PM_OSD_VZOOM_EN ? 2 : 1);
    const bool scrolling = p.PM_OSD_SCROLL_MODE != 0;
    int y = p.PS_CHAR_VST;
    for (int n = 0; n < lines_; ++n, y += cellH + p.vertical_space) {
        if (y + cellH > win.VW) break;
        int x = p.PS_CHAR_HST;
        for (int i = 0; i < kMaxLineChars; ++i) {
            uint16_t code = static_cast<uint16_t>(text_[n][2 * i] << 8 | text_[n][2 * i + 1]);
            if (code == 0) break;
            OSD_GLYPH g;
            g.line = n;
            g.index = i;
            g.code = code;
            g.ascii = code < 0x80;
            g.w = g.ascii ? cellW / 2 : cellW;
            g.h = cellH;
            g.x = x;
            g.y = y;
            // Without scrolling, the first glyph that crosses the window's right edge ends the
            // line; while scrolling, every glyph up to the terminator is kept.
            if (!scrolling && x + g.w > win.HW) break;
            out.push_back(g);
            x += g.w + p.word_space;
        }
    }
    return out;
}

void OsdControl::set_scroll(OsdChip& chip) const {
    OSD_PARAM p = params();
    OSD_WIN w = window();
    int width, height;
    // Character mode scrolls the visible window; bitmap mode scrolls the bitmap size minus its
    // input offsets.
    if (p.PM_OSD_DATA_MODE) {
        width = w.HW;
        height = w.VW;
    } else {
        width = p.PS_BMP_HACT - p.PM_OSD_INPUT_OFFSET[0] - p.PM_OSD_INPUT_OFFSET[1];
        height = p.PS_BMP_VACT - p.PM_OSD_INPUT_OFFSET[2] - p.PM_OSD_INPUT_OFFSET[3];
    }
    width = std::max(0, width);
    height = std::max(0, height);
    int mode = p.PM_OSD_SCROLL_MODE % 9;
    // Mode 0 writes 0x80 and mode m writes (m-1)*16 | 0x81; e.g. mode 3 gives 0xA1.
    uint32_t running = mode == 0 ? 0x80 : (static_cast<uint32_t>(mode - 1) * 16) | 0x81;
    int channels = chip.panelColumns() * chip.panelRows();
    // Every channel gets two passes: first its mode register is written 0, then the running value.
    // Each channel's registers sit 16 banks after the previous one.
    for (uint32_t modeValue : {0u, running}) {
        for (int ch = 0; ch < channels; ++ch) {
            int offset = 16 * ch;
            chip.writeRegister(kScrollSpeed, static_cast<uint32_t>(p.PM_OSD_SCROLL_SPEED), offset);
            chip.writeRegister(kScrollWidth, static_cast<uint32_t>(width), offset);
            chip.writeRegister(kScrollHeight, static_cast<uint32_t>(height), offset);
            chip.writeRegister(kScrollMode, modeValue, offset);
        }
    }
}
