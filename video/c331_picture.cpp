// Picture controls, per-window output control, input crop and source, test
// patterns, and the scaler filter tables.
#include <algorithm>

#include "core/global.h"
#include "core/kelrampara.h"
#include "hal/chips/c331_regs.h"
#include "video/c331_alloc.h"
#include "video/c331_geometry.h"
#include "video/c331_manage.h"

namespace r = c331reg;

namespace {

constexpr int kOch(int c) { return r::kChannelStride * c; }
// Wraps into 0 to 100, negatives too: -1 gives 100, 101 gives 0.
int mod101(int value) { return ((value % 101) + 101) % 101; }

}  // namespace

// Maps 0 to 100 onto a 12-bit signed offset centred on 50: 50 gives 0, 100 gives 1024, and 0 gives
// -1024, stored as 0xC00. The picture controls here bracket their channel writes with set_rtct 2,
// then 1.
void c331_manage::c331_SetBrightness(int value) {
    int v = mod101(value);
    int data = ((v - 50) * 1024 / 50) & 0xFFF;
    debugPrint("\r\n[c331_SetBrightness] %d\n", value);
    debugPrint("\t data:%04x\r\n", data);
    set_rtct(c331_fd, 2);
    for (int c = 0; c < kC331Channels; ++c) {
        wr(r::kBrightnessR, data, kOch(c));
        wr(r::kBrightnessG, data, kOch(c));
        wr(r::kBrightnessB, data, kOch(c));
    }
    set_rtct(c331_fd, 1);
}

void c331_manage::c331_SetContrast(int value) {
    // Scales 0 to 100 onto 0 to 1023, e.g. 50 gives 511.
    int data = mod101(value) * 1023 / 100;
    debugPrint("\r\n[c331_SetContrast] val:%d, data:%d\r\n", value, data);
    set_rtct(c331_fd, 2);
    for (int c = 0; c < kC331Channels; ++c) {
        wr(r::kContrastEnable, 1, kOch(c));
        wr(r::kContrastR, data, kOch(c));
        wr(r::kContrastG, data, kOch(c));
        wr(r::kContrastB, data, kOch(c));
    }
    set_rtct(c331_fd, 1);
}

void c331_manage::c331_SetSaturation(int value) {
    // Same scale as contrast; the value is at most 1023, so the 11-bit mask never changes it.
    int data = (mod101(value) * 1023 / 100) & 0x7FF;
    debugPrint("[c331_SetSaturation] %d:%04x\r\n", value, data);
    set_rtct(c331_fd, 2);
    for (int c = 0; c < kC331Channels; ++c) {
        wr(r::kSaturationEnable, 1, kOch(c));
        wr(r::kSaturationR, data, kOch(c));
        wr(r::kSaturationG, data, kOch(c));
        wr(r::kSaturationB, data, kOch(c));
    }
    set_rtct(c331_fd, 1);
}

void c331_manage::c331_SetColorTemp(uint32_t packed) {
    debugPrint("[c331_SetColorTemp] %8x\r\n", packed);
    static const int32_t kPresets[4][3] = {
        {0, 0, 0}, {8845, 8113, 7056}, {8192, 8192, 8192}, {6944, 8282, 10978}};
    // The low two bits choose the gains. Mode 0 takes red, green and blue from bytes 3, 2 and 1,
    // so 128 gives 8192, the same as preset 2. Modes 1 to 3 take a preset row, so row 0 is never
    // read.
    int mode = packed & 3;
    int32_t g[3];
    if (mode == 0) {
        // byte n × 8192 / 128, rounded: exact in integers.
        g[0] = static_cast<int32_t>((packed >> 24) & 0xFF) * 64;
        g[1] = static_cast<int32_t>((packed >> 16) & 0xFF) * 64;
        g[2] = static_cast<int32_t>((packed >> 8) & 0xFF) * 64;
    } else {
        std::copy(kPresets[mode], kPresets[mode] + 3, g);
    }
    for (uint32_t a = r::kMatrixEnableFirst; a <= r::kMatrixEnableLast; ++a)
        wrBits(r::code(0, a, 1), r::kMatrixEnableBit, r::kMatrixEnableBit);
    set_rtct(c331_fd, 2);
    for (int c = 0; c < kC331Channels; ++c)
        for (int k = 0; k < 9; ++k)
            wr(r::matrixCoef(k), k == 0 ? g[0] : k == 4 ? g[1] : k == 8 ? g[2] : 0, kOch(c));
    set_rtct(c331_fd, 1);
}

void c331_manage::c331_SetSharpness(int value) {
    // Values above 9 lose 10, then the result is clamped to 0 to 10: 12 gives 2, 25 gives 10, -3
    // gives 0.
    int level = value > 9 ? value - 10 : value;
    level = std::clamp(level, 0, 10);
    set_rtct(c331_fd, 2);
    for (int c = 0; c < kC331Channels; ++c) wr(r::kSharpness, level, kOch(c));
    set_rtct(c331_fd, 1);
}

// Bit 0 blacks the window, bit 1 freezes it, bit 2 picks the switch effect and bit 8 the DBD mode.
// rec.output mirrors bits 0 and 1, and each of them acts only when it differs from the stored bit.
void c331_manage::c331_SetWinOutput(int fd, int window, int value) {
    debugPrint("[c331_SetWinOutput] win:%d, data:%x\r\n", window, value);
    const int win = slotOf(window);
    if (win < 0) {
        debugPrint("[c331_SetWinOutput], win OOR");
        return;
    }
    ST_WIN_INFO& rec = L.win[win];
    debugPrint("\t pwinfo[win_%d].output:%02x -- data:%02x\n", win, rec.output, value);
    if ((rec.output ^ value) & 1) {
        rec.output = static_cast<uint8_t>((rec.output & ~1) | (value & 1));
        set_input_bkg2(fd, win, value & 1);
        debugPrint("\t change win_%d output:%s\n", win, value & 1 ? "Black" : "Normal");
    }
    if ((rec.output ^ value) & 2) {
        int port = P.PM_INPUT[win];
        // Freezing needs a port in range with a nonzero active size; unfreezing is always taken.
        bool signal = port >= 0 && port < kC331Ports && P.PI_ACT[port].hw && P.PI_ACT[port].vw;
        if ((value & 2) && !signal) {
            debugPrint("\t change win_%d no signal, disable freeze\n", win);
        } else {
            rec.output = static_cast<uint8_t>((rec.output & ~2) | (value & 2));
            win_freeze_sel(fd, win, value);
            debugPrint("\t change win_%d freeze:%s\n", win, value & 2 ? "Freeze" : "Normal");
            // After an applied freeze change the call ends, so bits 2 and 8 wait for a later call.
            return;
        }
    }
    win_switch_effect[win] = (value >> 2) & 1;
    debugPrint("\t change win_%d SWITCH SRC EFFECT: %s\n", win,
               value & 4 ? "QuickSwap" : "FadeInOut");
    int32_t mode = DBD_DISABLE;
    if (value & 0x100) {
        // The image record is indexed by the caller's window number, while P's arrays and
        // win_changed use the slot.
        const int selection = static_cast<int>(image_.get(ImageMap::window(window).dbdMode));
        bool oor = false;
        mode = c331geo::dbdCodeOfSelection(selection, &oor);
        if (oor) debugPrint("\t !!!!!!!!DBD_MODE OOR!!!!!!!, set it to DBD_SINGLE_INPUT");
    } else {
        debugPrint("\t change win_%d DBD_MODE: DBD_DISABLE\n", win);
    }
    if (mode != P.PM_WIN_DBD_MODE[win]) {
        P.PM_WIN_DBD_MODE[win] = mode;
        win_changed[win] = 1;
        set_output(fd);
    }
}

void c331_manage::c331_SetCrop(int window, int enable, const ST_RECT* rect) {
    ST_RECT rc = rect ? *rect : ST_RECT{};
    debugPrint("[c331_SetCrop] win:%d, enable:%d, rect(%d,%d,%d,%d)\r\n", window, enable, rc.x,
               rc.y, rc.w, rc.h);
    const int win = slotOf(window);
    if (win < 0) {
        debugPrint("  not found win:%d\r\n", window);
        return;
    }
    int port = kelApi_inputCvtC331(L.win[win].source);
    int64_t width = 0, height = 0;
    // Ports above 3 with fewer than 4 lanes count double width. A port out of range leaves 0 × 0,
    // so any nonzero rect is reset.
    if (port < kC331Ports) {
        width = P.PI_ACT[port].hw;
        if (port > 3 && P.PI_LANE[port] < 4) width *= 2;
        height = P.PI_ACT[port].vw;
    }
    // An overrunning axis falls back to the whole input: x 100, w 1900 on 1920 pixels becomes x 0,
    // w 1920.
    if (int64_t{rc.x} + rc.w > width) {
        debugPrint("    x:%d + w:%d OOR, reset it to C331input\r\n", rc.x, rc.w);
        rc.x = 0;
        rc.w = static_cast<int32_t>(width);
    }
    if (int64_t{rc.y} + rc.h > height) {
        debugPrint("    y:%d + h:%d OOR, reset it to C331input\r\n", rc.y, rc.h);
        rc.y = 0;
        rc.h = static_cast<int32_t>(height);
    }
    if (enable) {
        P.PM_INPUT_OFFSET_EN[win] = 1;
        for (int k = 0; k < 4; ++k)
            P.PM_INPUT_OFFSET[win][k] =
                port < kC331Ports ? c331alloc::kelApi_CropGetOffset(P, port, rc, k) : 0;
        debugPrint("\t PM_OFFSET(%d,%d,%d,%d)\r\n", P.PM_INPUT_OFFSET[win][0],
                   P.PM_INPUT_OFFSET[win][1], P.PM_INPUT_OFFSET[win][2], P.PM_INPUT_OFFSET[win][3]);
    } else {
        P.PM_INPUT_OFFSET_EN[win] = 0;
        for (int k = 0; k < 4; ++k) P.PM_INPUT_OFFSET[win][k] = 0;
    }
    // The window is re-laid out whether the crop was enabled or cleared.
    win_changed[win] = 1;
    set_output(c331_fd);
    if (prnEn[4] & 0x80) debugPrint("[c331_SetCrop] set_output(0,%d);\n", win);
}

void c331_manage::c331_SetInputsource(int window, int source) {
    // Wraps into 0 to 5, e.g. -1 gives 5; a source with no port converts to 255 and is refused
    // below.
    source = ((source % 6) + 6) % 6;
    int port = kelApi_inputCvtC331(source);
    const int win = slotOf(window);
    if (win < 0) {
        debugPrint("    win:%d OOR, wincnt:%d\r\n", window, L.winCount);
        return;
    }
    if (port == 255) {
        debugPrint("    input:%d OOR\r\n", source);
        return;
    }
    L.win[win].source = static_cast<uint8_t>(source);
    P.PM_INPUT[win] = port;
    win_changed[win] = 1;
    debugPrint("[c331_SetInputsource] win_%d, port_%d\n", win, port);
    set_output(c331_fd);
    input_switched = 1;
}

void c331_manage::c331_SetInputsourceCrop(int window, int index) {
    debugPrint("[%s] win:%d , cropIdx:%04X\n", __func__, window, index);
    // Only the low byte of index is used, and it is checked before the window.
    if ((index & 0xFF) >= ImageMap::kCropEntries) {
        debugPrint("\t !!!!!!!!!cropIdx OOR,return !!!!!!!!!!!!!");
        return;
    }
    const int win = slotOf(window);
    if (win < 0) {
        debugPrint("[%s] win:%d oor\n", __func__, window);
        return;
    }
    L.win[win].cropIndex = static_cast<uint8_t>(index & 0xFF);
    // Only records the crop and its source; applyChanges follows it with c331_SetCrop and
    // c331_SetInputsource, which re-lay out. Without a parameter image the old source is kept.
    if (KelRamPara::p_kelrampara_config)
        L.win[win].source =
            static_cast<uint8_t>(image_.get(ImageMap::crop(index & 0xFF).word0) & 0xFF);
    debugPrint("\t win:%d Input:%d\n", win, L.win[win].source);
}

int c331_manage::c331_SetPattern(int pattern) {
    debugPrint("\r\n[c331_SetPattern] pattern:%d,chcnt=%d\r\n", pattern, P.PS_CHCNT);
    // Patterns need a single window; pattern_refused records whether the refused request asked to
    // turn one on, so a refused turn-off is never counted.
    if (L.winCount > 1) {
        debugPrint("\t wincnt:%d OOR, return fail\r\n", L.winCount);
        pattern_refused = pattern > 0;
        return -1;
    }
    pattern_refused = false;
    set_rtct(c331_fd, 2);
    // Clears pattern state on channels whose PM_WIN_NUM is 0 before any new index is set.
    for (int c = 0; c < kC331Channels; ++c)
        if (P.PM_WIN_NUM[c] == 0) {
            wr(r::kPatternEnable, 0, kOch(c));
            wr(r::kPatternIndex, 0, kOch(c));
        }
    if (pattern <= 0) {
        debugPrint("    turn off pattern\r");
        pattern_active = 0;
    } else {
        // 1 gives index 0, 20 gives 19, and 21 wraps back to 0.
        int index = (pattern - 1) % 20;
        debugPrint("    kel pattern Idx:%d \r\n", index);
        set_input_bkg2(c331_fd, 0, 0);
        for (int c = 0; c < kC331Channels; ++c)
            if (P.PM_WIN_NUM[c] == 0) {
                wr(r::kPatternIndex, index, kOch(c));
                wr(r::kPatternEnable, 1, kOch(c));
            }
        pattern_active = 1;
    }
    set_rtct(c331_fd, 1);
    return 0;
}

// Ignores its argument and clears the background enable on every channel.
void c331_manage::kelApi_forceColorDisable(int) {
    for (int i = 0; i < kC331Channels; ++i) wr(r::kIchBkgEnable, 0, kOch(i));
}

void c331_manage::kelApi_updateCrop(int port) {
    const bool haveImage = KelRamPara::p_kelrampara_config != nullptr;
    bool changed = false;
    // Bounded by both winCount and kC331Windows. Only windows on this port with crop enabled are
    // recomputed, and only when a parameter image exists.
    for (int w = 0; w < L.winCount && w < kC331Windows; ++w) {
        if (P.PM_INPUT[w] != port || !P.PM_INPUT_OFFSET_EN[w] || !haveImage) continue;
        const ImageMap::CropEntry e =
            ImageMap::crop(std::min<int>(L.win[w].cropIndex, ImageMap::kCropEntries - 1));
        ST_RECT crop{static_cast<int32_t>(image_.get(e.x)), static_cast<int32_t>(image_.get(e.y)),
                     static_cast<int32_t>(image_.get(e.width)),
                     static_cast<int32_t>(image_.get(e.height))};
        for (int k = 0; k < 4; ++k)
            P.PM_INPUT_OFFSET[w][k] = c331alloc::kelApi_CropGetOffset(P, port, crop, k);
        win_changed[w] = 1;
        changed = true;
    }
    if (changed) set_output(c331_fd);
}

// --- filter tables ---

void c331_manage::loadLut(int table, int loadCommand) {
    // A channel's table is reloaded only when it changes.
    std::lock_guard<std::recursive_mutex> lock(regMutex_);
    // Keyed by load command under a recursive lock: a new table or command always writes, while a
    // repeat does nothing. The table is written before its load command.
    auto it = lutCache_.find(loadCommand);
    if (it != lutCache_.end() && it->second == table) return;
    lutCache_[loadCommand] = table;
    wrForce(r::kLutTable, static_cast<uint32_t>(table));
    wrForce(r::kLutLoad, static_cast<uint32_t>(loadCommand));
}

void c331_manage::set_lut_hzoom(int, uint32_t, int ch) {
    if (ch < 0 || ch > 7) return;
    // Channels 0 to 7 always load table 46; channel 2, for example, uses command 137.
    loadLut(46, 129 + 4 * ch);
}

void c331_manage::set_lut_hshrnk(int, uint32_t ratio, int ch, int both) {
    if (ch < 0 || ch > 7) return;
    int table = c331geo::shrinkTable(ratio);
    loadLut(table, 131 + 4 * ch);
    // 135 + 4 × ch equals the next channel's horizontal-shrink command, so both writes and caches
    // under that channel's command.
    if (both) loadLut(table, 135 + 4 * ch);
}

void c331_manage::set_lut_vshrnk(int, uint32_t ratio, int ch) {
    if (ch < 0 || ch > 5) return;
    // Ratios above 65000 are treated as 44.
    if (ratio > 65000) ratio = 44;
    int table = c331geo::shrinkTable(ratio);
    // With fewer than four channels, each of 0 to 3 has command 130 + 4 × ch. Otherwise pairs
    // share commands: channels 2 and 3 load 138 and 142, and channel 5 loads 154 and 158.
    if (ch <= 3 && P.PS_CHCNT < 4) {
        loadLut(table, 130 + 4 * ch);
    } else if (ch <= 3) {
        loadLut(table, 130 + 8 * (ch / 2));
        loadLut(table, 134 + 8 * (ch / 2));
    } else {
        loadLut(table, 146 + 8 * (ch - 4));
        loadLut(table, 150 + 8 * (ch - 4));
    }
}

void c331_manage::set_lut_vshrnk_4sym(int, uint32_t ratio, int ch, int both) {
    if (ch < 0 || ch > 7) return;
    // The row chosen by ratio is written to the channel, and to its pair registers too when both
    // is set.
    const uint8_t* row = c331geo::kVLut4[c331geo::vshrink4Row(ratio)];
    for (int k = 0; k < r::kVLut4Count; ++k) {
        wr(r::vLut4(k), row[k], kOch(ch));
        if (both) wr(r::vLut4Pair(k), row[k], kOch(ch));
    }
}

void c331_manage::set_lut_vzoom_4sym(int, uint32_t ratio, int ch) {
    if (ch < 0 || ch > 7) return;
    for (int k = 0; k < r::kVLut4Count; ++k)
        wr(r::vLut4(k), ratio < 1 ? 0 : c331geo::kVZoomLut4[k], kOch(ch));
}
