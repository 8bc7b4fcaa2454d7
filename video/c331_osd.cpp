// The banner on the scaler: the chip side of the on-screen display. The
// banner words live in OsdControl; here they become chip registers.
#include <algorithm>
#include <cstring>

#include "core/global.h"
#include "hal/chips/c331_regs.h"
#include "video/c331_manage.h"
#include "video/osd_control.h"

namespace r = c331reg;

namespace {

// The font block in the scaler's serial flash: a 16-byte header ("KFNT",
// then the sizes of the 32-dot ASCII, 32-dot CJK, 64-dot ASCII and 64-dot
// CJK fonts, 24-bit little-endian each after a reserved byte) followed by the
// four fonts in that order.
constexpr uint32_t kFontFlashAddress = 0x01F00000;
constexpr uint8_t kFontMagic[4] = {'K', 'F', 'N', 'T'};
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
    uint8_t header[16] = {};
    if (read_flash(fd, kFontFlashAddress, sizeof header, header) != 0 ||
        std::memcmp(header, kFontMagic, 4) != 0) {
        debugPrint("\n read_c331_font: no font in the serial flash\n");
        for (auto& s : font_size_) s = 0;
        return -1;
    }
    uint32_t address = kFontMemory;
    for (int k = 0; k < 4; ++k) {
        const uint8_t* p = header + 4 + 3 * k;
        font_size_[k] = static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16);
        font_addr_[k] = address;
        address += font_size_[k];
    }
    return 0;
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
