// The banner on the scaler: the chip side of the on-screen display. The
// banner words live in OsdControl; here they become chip registers.
#include <algorithm>
#include <cstring>

#include "common/osd_font.h"
#include "core/global.h"
#include "hal/chips/c331_regs.h"
#include "video/c331_manage.h"
#include "video/osd_control.h"

namespace r = c331reg;

namespace {

// The four fonts sit at their own places of the scaler's serial flash, each
// behind its header (common/osd_font.h); a place without a valid header holds
// no font.
// Where the fonts are copied to in the chip's frame memory.
constexpr uint32_t kFontMemory = 0x7F000000;

}  // namespace

int c331_manage::ledWidth() const { return pnl.ledW; }
int c331_manage::ledHeight() const { return pnl.ledH; }
int c331_manage::panelColumns() const { return std::max(P.PS_PANEL_HSHAPE, 1); }
int c331_manage::panelRows() const { return std::max(P.PS_PANEL_VSHAPE, 1); }

void c331_manage::writeRegister(uint32_t code, uint32_t value, int bankOffset) {
    wr(code, value, bankOffset);
}

void c331_manage::load_char() {
    // The characters are placed by OsdControl; the chip draws them from the
    // font in its memory, so only the glyph count is kept for the print.
    osd_glyphs_ = static_cast<int>(OsdControl::pInstance()->calc_osd().size());
}

int c331_manage::read_c331_font(int fd) {
    uint32_t address = kFontMemory;
    bool any = false;
    for (int k = 0; k < 4; ++k) {
        const OsdFont::Place& place = OsdFont::kPlaces[k];
        uint8_t raw[OsdFont::kHeaderSize] = {};
        font_size_[k] = 0;
        font_addr_[k] = address;
        if (read_flash(fd, place.address, sizeof raw, raw) != 0) continue;
        const OsdFont::Header h = OsdFont::parse(raw);
        if (!h.hasMagic || h.encoding != place.encoding || h.glyphSize != place.glyphSize ||
            h.length < OsdFont::kHeaderSize || h.length > place.room)
            continue;
        font_size_[k] = h.length - OsdFont::kHeaderSize;
        address += font_size_[k];
        any = true;
    }
    if (!any) debugPrint("\n read_c331_font: no font in the serial flash\n");
    return any ? 0 : -1;
}

void c331_manage::update_font(int) {
    const OSD_PARAM p = OsdControl::pInstance()->params();
    // 32- or 64-dot font; the ASCII half follows the CJK part in memory.
    const int k = p.PM_OSD_CHAR_64DOT ? 2 : 0;
    for (int ch = 0; ch < panelColumns() * panelRows(); ++ch)
        wr(r::kOsdFontAddress, font_size_[k] ? font_addr_[k] : 0, r::kChannelStride * ch);
}

void c331_manage::set_osd(int, int flag) {
    OsdControl* osd = OsdControl::pInstance();
    const OSD_PARAM p = osd->params();
    const int x = p.PM_OSD_OUTPUT_OFFSET[0];
    const int y = p.PM_OSD_OUTPUT_OFFSET[2];
    const int w = std::max(0, p.PS_BG_HACT - p.PM_OSD_OUTPUT_OFFSET[0] - p.PM_OSD_OUTPUT_OFFSET[1]);
    const int h = std::max(0, p.PS_BG_VACT - p.PM_OSD_OUTPUT_OFFSET[2] - p.PM_OSD_OUTPUT_OFFSET[3]);
    const uint32_t flags = (p.PM_OSD_HZOOM_EN ? 1u : 0u) | (p.PM_OSD_VZOOM_EN ? 2u : 0u) |
                           (p.PM_OSD_DATA_MODE ? 4u : 0u) | (p.PM_OSD_CHAR_64DOT ? 8u : 0u) |
                           (p.PS_BG_TRANS ? 16u : 0u) | (p.layer_bottom ? 32u : 0u);
    set_rtct(c331_fd, 2);
    for (int ch = 0; ch < panelColumns() * panelRows(); ++ch) {
        const int off = r::kChannelStride * ch;
        wr(r::kOsdHst, x, off);
        wr(r::kOsdVst, y, off);
        wr(r::kOsdHw, w, off);
        wr(r::kOsdVw, h, off);
        wr(r::kOsdFlags, flags, off);
        wr(r::kOsdBgColor, p.PS_BG_COLOR & 0xFFFFFF, off);
        wr(r::kOsdCharColor, p.PS_CHAR_COLOR & 0xFFFFFF, off);
        wr(r::kOsdCharStart,
           static_cast<uint32_t>(p.PS_CHAR_HST & 0xFFFF) |
               static_cast<uint32_t>(p.PS_CHAR_VST & 0xFFFF) << 16,
           off);
        wr(r::kOsdEnable, flag && p.PM_OSD_EN ? 1 : 0, off);
    }
    set_rtct(c331_fd, 1);
}

void c331_manage::update_osd(int fd) {
    load_char();
    update_font(fd);
    set_osd(fd, 1);
    OsdControl::pInstance()->set_scroll(*this);
}
