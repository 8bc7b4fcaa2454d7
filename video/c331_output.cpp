// Windows to channels: layout defaults, output-channel allocation, input
// channels and the programming of both channel sides.
#include <algorithm>

#include "core/global.h"
#include "core/kelrampara.h"
#include "hal/chips/c331_regs.h"
#include "video/c331_alloc.h"
#include "video/c331_geometry.h"
#include "video/c331_manage.h"

namespace r = c331reg;

namespace {

// Register offset of channel `c`; the same stride addresses both input-channel and output-channel
// registers.
constexpr int kOch(int c) { return r::kChannelStride * c; }

// Crop callback handed to c331alloc::kelApi_MultiWinChInit with the manager as `manager`. It reads
// crop entry `index` from the working image and fails when there is no configuration or the index
// is outside the crop table.
bool cropFromImage(int index, ST_RECT& out, void* manager) {
    if (!KelRamPara::p_kelrampara_config || index < 0 || index >= ImageMap::kCropEntries)
        return false;
    const ParamImage& image = static_cast<const c331_manage*>(manager)->workingImage();
    const ImageMap::CropEntry e = ImageMap::crop(index);
    out = {static_cast<int32_t>(image.get(e.x)), static_cast<int32_t>(image.get(e.y)),
           static_cast<int32_t>(image.get(e.width)), static_cast<int32_t>(image.get(e.height))};
    return true;
}

// Input channels a window needs: one per parallel port, two for a V-by-One
// port, and one per stitched port (four for the V-by-One stitch).
int ichNeed(const c331_param& p, int w) {
    // Stitched modes need a fixed count whatever PM_INPUT says; for example, DBD_VBO_IN12 needs 4,
    // two channels for each of its two V-by-One ports.
    switch (p.PM_WIN_DBD_MODE[w]) {
        case DBD_CMOS_IN12:
        case DBD_CMOS_IN12V:
        case DBD_CMOS_IN34:
        case DBD_CMOS_IN34V:
            return 2;
        case DBD_CMOS_IN123:
            return 3;
        case DBD_CMOS_IN1234:
        case DBD_CMOS_IN1234Q:
        case DBD_VBO_IN12:
        case DBD_VBO_IN12V:
            return 4;
        default:
            break;
    }
    // Ports 0..3 need one channel and ports 4..5 need two; any other port gives -1, which
    // set_input treats as a refusal.
    int port = p.PM_INPUT[w];
    if (port < 0 || port > 5) return -1;
    return port <= 3 ? 1 : 2;
}

}  // namespace

// Preset rectangles for count n are kept at index n-1, together with how many rectangles the
// allocator produced for that count.
void c331_manage::kelApi_MultiWinInit() {
    for (int count = 1; count <= 10; ++count)
        presetCount_[count - 1] = c331alloc::kelApi_MultiWinInit(L, count, presets_[count - 1]);
}

// The caller owns out->rect and it must hold presetCount_ entries. A window count outside 1..10 is
// clamped, so winCount 0 reads the one-window preset.
void c331_manage::kelApi_MultiWinGet(ST_MWIN* out) {
    if (!out || !out->rect) return;
    int count = std::clamp(L.winCount, 1, 10);
    out->count = presetCount_[count - 1];
    std::copy(presets_[count - 1], presets_[count - 1] + out->count, out->rect);
}

void c331_manage::kelApi_initEnvC331Default() {
    ST_RECT presets[10];
    // winCount is set to 1 first so that MultiWinGet copies the one-window preset; n then becomes
    // that preset's rectangle count, at least 1.
    L.winCount = 1;
    kelApi_MultiWinInit();
    ST_MWIN mwin{0, presets};
    kelApi_MultiWinGet(&mwin);
    int n = std::max(mwin.count, 1);
    L.winCount = n;
    for (int w = 0; w < kC331Windows; ++w) {
        L.win[w] = ST_WIN_INFO{};
        // The default windows stand for the image windows of the same number.
        L.slotOfWindow[w] = static_cast<int8_t>(w < n ? w : -1);
    }
    for (int w = 0; w < n && w < kC331Windows; ++w) {
        ST_WIN_INFO& win = L.win[w];
        // The canvas offset is added and the result is clamped into the 16-bit field. For example,
        // a preset x of 0 with an xOffset of -8 is stored as 0, not as a wrapped value.
        win.x = static_cast<uint16_t>(std::clamp(presets[w].x + L.xOffset, 0, 0xFFFF));
        win.y = static_cast<uint16_t>(std::clamp(presets[w].y + L.yOffset, 0, 0xFFFF));
        win.w = static_cast<uint16_t>(std::clamp(presets[w].w, 0, 0xFFFF));
        win.h = static_cast<uint16_t>(std::clamp(presets[w].h, 0, 0xFFFF));
        win.rotate = 0;
        win.winEn = 1;
        // Priority follows the slot order, so slot 0 lies lowest.
        win.priority = static_cast<uint8_t>(w);
    }
}

void c331_manage::kelApi_MultiWinChAlloc(int) {
    c331alloc::kelApi_MultiWinChAlloc(L);
    bool allocated = true;
    for (int w = 0; w < L.winCount && w < kC331Windows; ++w)
        allocated = allocated && L.win[w].totalh && L.win[w].totalv;
    // Refused when the layout is the default one, or when any counted window got no channel grid
    // (totalh or totalv is zero).
    layout_refused = !imageLayoutLoaded_ || !allocated;
}

void c331_manage::kelApi_MultiWinChInit() {
    // Bit c of the returned mask enables output channel c. Each allocated window is marked active
    // and changed so that the next set_output programs it.
    uint32_t mask = c331alloc::kelApi_MultiWinChInit(L, P, &cropFromImage, this);
    for (int w = 0; w < kC331Windows; ++w) {
        bool allocated = w < L.winCount && L.win[w].totalh && L.win[w].totalv;
        if (allocated) win_active[w] = win_changed[w] = 1;
    }
    for (int c = 0; c < kC331Channels; ++c) wrBits(r::ochEnable(c), (mask >> c) & 1, 1);
}

// Returns 0 when the window fits into free input channels, 1 when every shown window had to be
// re-packed, and 2 when it is refused (bad index, hidden window, bad port, total demand over
// kC331Channels, or re-pack failure).
int c331_manage::set_input(int fd, int win) {
    if (win < 0 || win >= kC331Windows) return 2;
    if (P.PM_WIN_SHAPE[win][0] == 0 || P.PM_WIN_SHAPE[win][1] == 0) {
        debugPrint("[set_input] win_%d, port_%d, window is unavailable\n", win, P.PM_INPUT[win]);
        return 2;
    }
    int total = 0;
    // The total covers all shown windows, so a request is refused up front when the demand of the
    // whole layout cannot fit, even if this window alone would.
    for (int w = 0; w < kC331Windows; ++w)
        if (P.PM_WIN_SHAPE[w][0] && P.PM_WIN_SHAPE[w][1]) total += std::max(ichNeed(P, w), 0);
    if (total > kC331Channels || ichNeed(P, win) < 0) {
        debugPrint("check_ich_all ret=%d\n", -1);
        debugPrint("[set_input] win_%d, check_ich_all(win) fail\n", win);
        return 2;
    }
    // This window's old channels are released, and so are those of windows that are no longer
    // shown, before new ones are taken.
    for (int c = 0; c < kC331Channels; ++c) {
        int o = ich_owner[c];
        if (o == win || (o >= 0 && (P.PM_WIN_SHAPE[o][0] == 0 || P.PM_WIN_SHAPE[o][1] == 0)))
            ich_owner[c] = -1;
    }
    auto take = [&](int w) {
        int need = ichNeed(P, w);
        int port = P.PM_INPUT[w];
        // A single V-by-One port needs an even-aligned adjacent pair (0-1, 2-3, and so on),
        // because set_ichsel writes its second lane into channel i+1. With only channels 1 and 2
        // free, this fails and the re-pack runs.
        bool pair = P.PM_WIN_DBD_MODE[w] < 2 && port >= 4;
        if (pair) {
            for (int c = 0; c + 1 < kC331Channels; c += 2)
                if (ich_owner[c] < 0 && ich_owner[c + 1] < 0) {
                    ich_owner[c] = ich_owner[c + 1] = static_cast<int8_t>(w);
                    return true;
                }
            return false;
        }
        // Other windows take free channels lowest first, and only when enough are free, so a
        // failure leaves nothing half-taken.
        int freeCount = 0;
        for (int c = 0; c < kC331Channels; ++c) freeCount += ich_owner[c] < 0;
        if (freeCount < need) return false;
        for (int c = 0; c < kC331Channels && need > 0; ++c)
            if (ich_owner[c] < 0) {
                ich_owner[c] = static_cast<int8_t>(w);
                --need;
            }
        return true;
    };
    int result = 0;
    if (!take(win)) {
        // Re-pack every shown window's channels with this one first.
        for (auto& o : ich_owner) o = -1;
        bool ok = take(win);
        // Windows are re-taken in index order after the requested one. On failure, only this
        // window's channels are dropped and result 2 skips all routing writes.
        for (int w = 0; w < kC331Windows && ok; ++w)
            if (w != win && P.PM_WIN_SHAPE[w][0] && P.PM_WIN_SHAPE[w][1]) ok = take(w);
        if (!ok) {
            debugPrint("adjust_ich NG!!!");
            if (P.PM_WIN_DBD_MODE[win] > 1)
                debugPrint("set_input Dot-By-Dot Rare Case!!!   win=%d  port=%d\n", win,
                           P.PM_INPUT[win]);
            for (auto& o : ich_owner)
                if (o == win) o = -1;
            result = 2;
        } else {
            result = 1;
        }
    }
    // Every window's list is rebuilt in ascending channel order and padded with -1 up to index
    // kC331Channels, so even a full list ends in -1. The main channel is the first entry, or -1
    // when there is none.
    for (int w = 0; w < kC331Windows; ++w) {
        int n = 0;
        for (int c = 0; c < kC331Channels; ++c)
            if (ich_owner[c] == w) P.PM_ICH_LIST[w][n++] = c;
        for (; n <= kC331Channels; ++n) P.PM_ICH_LIST[w][n] = -1;
        P.PM_MAIN_ICH[w] = P.PM_ICH_LIST[w][0];
    }
    if (result != 2) {
        set_ichsel(fd, win);
        // After a re-pack, other windows' channel numbers may have moved, so each window that
        // still holds a channel has its source selection rewritten.
        if (result == 1)
            for (int w = 0; w < kC331Windows; ++w)
                if (w != win && P.PM_MAIN_ICH[w] >= 0) set_ichsel(fd, w);
    }
    return result;
}

void c331_manage::set_ichsel(int, int win) {
    if (win < 0 || win >= kC331Windows) return;
    const int32_t* list = P.PM_ICH_LIST[win];
    const int mode = P.PM_WIN_DBD_MODE[win];
    // Modes below 2 route one port. Port p of 0..3 selects source 2p. Port 4 or 5 selects 4*(p-2),
    // which is 8 or 12, on the main channel, and the next channel gets +2 when more than four
    // lanes are used or +1 otherwise. For example, port 5 with 8 lanes gives 12 and 14.
    if (mode < 2) {
        int i = P.PM_MAIN_ICH[win], port = P.PM_INPUT[win];
        if (i < 0 || port < 0 || port > 5) return;
        if (port <= 3) {
            wr(r::ichSel(i), 2 * port);
        } else {
            int base = 4 * (port - 2);
            wr(r::ichSel(i), base);
            if (i + 1 < kC331Channels) wr(r::ichSel(i + 1), base + (P.PI_LANE[port] > 4 ? 2 : 1));
        }
        return;
    }
    std::vector<int> codes;
    switch (mode) {
        case DBD_CMOS_IN12:
        case DBD_CMOS_IN12V:
            codes = {0, 2};
            break;
        case DBD_CMOS_IN34:
        case DBD_CMOS_IN34V:
            codes = {4, 6};
            break;
        case DBD_CMOS_IN123:
            codes = {0, 2, 4};
            break;
        case DBD_CMOS_IN1234:
        case DBD_CMOS_IN1234Q:
            codes = {0, 2, 4, 6};
            break;
        case DBD_VBO_IN12:
        case DBD_VBO_IN12V: {
            bool eight4 = P.PI_LANE[4] > 4, eight5 = P.PI_LANE[5] > 4;
            debugPrint(eight4 ? "\t port_%d 8 lane\n" : "\t port_%d 4 lane\n", 4);
            debugPrint(eight5 ? "\t port_%d 8 lane\n" : "\t port_%d 4 lane\n", 5);
            codes = {8, eight4 ? 10 : 9, 12, eight5 ? 14 : 13};
            break;
        }
        default:
            return;
    }
    // Stitch source codes go to the window's channels in list order and stop at the first unfilled
    // entry.
    for (size_t k = 0; k < codes.size() && k < kC331Channels; ++k) {
        if (list[k] < 0) break;
        wr(r::ichSel(list[k]), codes[k]);
    }
}

void c331_manage::win_freeze_sel(int, int win, int data) {
    if (win < 0 || win >= kC331Windows) return;
    int i = P.PM_MAIN_ICH[win];
    if (i < 0 || i > 7) return;
    // Bit 1 of `data` selects freeze code 2; otherwise code 1 is written. Only the window's main
    // input channel is affected.
    wr(r::kIchFreeze, (data & 2) ? 2 : 1, kOch(i));
}

void c331_manage::set_input_bkg2(int, int win, int on) {
    if (win < 0 || win >= kC331Windows) return;
    for (int c = 0; c < kC331Channels; ++c)
        if (P.PM_WIN_NUM[c] == win) wr(r::kOchBkgEnable, on ? 1 : 0, kOch(c));
}

void c331_manage::set_display_window_ich(int, int win, const _ImageWindowDef_st& iwin) {
    _ImageWindowDef2_St parts[4];
    int ports[4];
    const int stitched = c331geo::calc_oact_stitching(P, win, iwin, parts, ports);
    int count = 0;
    while (count < kC331Channels && P.PM_ICH_LIST[win][count] >= 0) ++count;
    for (int k = 0; k < count; ++k) {
        int i = P.PM_ICH_LIST[win][k];
        _ImageWindowDef2_St part;
        // Parts are spread evenly over the channels, for example 4 channels over 2 parts gives
        // parts 0, 0, 1, 1; the min keeps rounding inside the part array.
        if (stitched > 0) {
            // V-by-One stitches feed each port through two channels.
            part = parts[std::min(k * stitched / count, stitched - 1)];
        } else {
            // Without stitching, the width fields carry the window's end coordinates: HST 100 with
            // HW 1920 writes 2020.
            part.HW = iwin.HST + iwin.HW;
            part.VW = iwin.VST + iwin.VW;
        }
        wr(r::kIchPartHst, part.HST, kOch(i));
        wr(r::kIchPartHw, part.HW, kOch(i));
        wr(r::kIchPartVst, part.VST, kOch(i));
        wr(r::kIchPartVw, part.VW, kOch(i));
        wr(r::kIchWindow, win, kOch(i));
        wr(r::kIchIwinHst, iwin.HST, kOch(i));
        wr(r::kIchIwinHw, iwin.HW, kOch(i));
        wr(r::kIchIwinVst, iwin.VST, kOch(i));
        wr(r::kIchIwinVw, iwin.VW, kOch(i));
    }
}

void c331_manage::set_display_window_och(int fd, int win, const _ImageWindowDef_st& iwin,
                                         const _ImageWindowDef_st& owin) {
    const ST_WIN_INFO& rec = L.win[win];
    _ImageWindowDef2_St oact[kC331Channels];
    c331geo::calc_oact(P, owin, oact, win);
    _ScalingSt s;
    c331geo::calc_scaling(iwin, owin, s);
    c331alloc::Arrangement a;
    c331alloc::arrangement(L.arrang, a);
    // Pieces are numbered row-major over the totalh×totalv grid. With totalh 2, piece 3 sits at
    // column 1, row 1. Horizontal active values come from the column's entry and vertical values
    // from the row's entry.
    const int pieces = std::min(rec.totalh * rec.totalv, kC331Channels);
    for (int k = 0; k < pieces; ++k) {
        int och = rec.ochLst[k], pos = rec.ochPosLst[k];
        // Pieces whose output channel or arrangement position is out of range are skipped rather
        // than written.
        if (och >= kC331Channels || pos >= a.count || rec.totalh == 0) continue;
        int col = k % rec.totalh, row = k / rec.totalh;
        const int o = kOch(och);
        wr(r::kOchWindow, win, o);
        wr(r::kOchArea, k, o);
        wr(r::kOchLayer, P.PM_OVERLAY[och], o);
        wr(r::kOchIch, P.PM_MAIN_ICH[win] < 0 ? 0xFF : P.PM_MAIN_ICH[win], o);
        // The arrangement gives the panel cell position in units; L.U and L.V turn it into pixels,
        // in 64-bit so the product cannot overflow the int.
        wr(r::kOchPosX, int64_t{a.col[pos]} * L.U, o);
        wr(r::kOchPosY, int64_t{a.row[pos]} * L.V, o);
        wr(r::kOactHst, oact[col].HST, o);
        wr(r::kOactHw, oact[col].HW, o);
        wr(r::kOactVst, oact[row].VST, o);
        wr(r::kOactVw, oact[row].VW, o);
        // Bits 0/1 mark the first/last horizontal piece, and bits 2/3 mark the first/last vertical
        // piece.
        wr(r::kOactFlags,
           oact[col].firstH | oact[col].lastH << 1 | oact[row].firstV << 2 | oact[row].lastV << 3,
           o);
        wr(r::kOchPieceCol, col, o);
        wr(r::kOchPieceRow, row, o);
        wr(r::kOwinHst, owin.HST, o);
        wr(r::kOwinHw, owin.HW, o);
        wr(r::kOwinVst, owin.VST, o);
        wr(r::kOwinVw, owin.VW, o);
        wr(r::kOchIwinHst, iwin.HST, o);
        wr(r::kOchIwinHw, iwin.HW, o);
        wr(r::kOchIwinVst, iwin.VST, o);
        wr(r::kOchIwinVw, iwin.VW, o);
        wr(r::kHMode, s.hmode, o);
        wr(r::kVMode, s.vmode, o);
        // Mode 2 loads the zoom ratio into the ratio register and any other mode loads the shrink
        // ratio. The matching filter tables follow, loaded through the table cache.
        wr(r::kHRatio, s.hmode == 2 ? s.hzoom : s.hshrink, o);
        wr(r::kVRatio, s.vmode == 2 ? s.vzoom : s.vshrink, o);
        wr(r::kOchDbd, P.PM_WIN_DBD_MODE[win] != DBD_DISABLE ? 1 : 0, o);
        if (s.hmode == 2) set_lut_hzoom(fd, s.hzoom, och);
        if (s.hmode == 1) set_lut_hshrnk(fd, s.hshrink, och, 0);
        if (s.vmode == 1) {
            // The plain vertical shrink table is loaded only for channels 0..5; the 4-symbol table
            // is loaded for every channel.
            if (och <= 5) set_lut_vshrnk(fd, s.vshrink, och);
            set_lut_vshrnk_4sym(fd, s.vshrink, och, 0);
        }
        if (s.vmode == 2) set_lut_vzoom_4sym(fd, s.vzoom, och);
    }
}

// Output channels no longer assigned to a window, and input channels with no owner, are detached
// so they stop drawing stale content after a re-layout.
void c331_manage::clearWindowChannels(int) {
    for (int c = 0; c < kC331Channels; ++c) {
        if (P.PM_WIN_NUM[c] != r::kNoWindow) continue;
        wr(r::kOchWindow, r::kNoWindow, kOch(c));
        wr(r::kOchArea, r::kNoArea, kOch(c));
    }
    for (int i = 0; i < kC331Channels; ++i)
        if (ich_owner[i] < 0) wr(r::kIchWindow, r::kNoWindow, kOch(i));
}

void c331_manage::set_output(int fd) {
    int changedCount = 0, changedWin = -1;
    for (int w = 0; w < kC331Windows; ++w) {
        bool shown = P.PM_WIN_SHAPE[w][0] && P.PM_WIN_SHAPE[w][1];
        if (!shown) continue;
        // Windows that changed, or that hold no input channel yet, get channels first. A refused
        // window loses its change marks, so it is neither counted for the fade nor applied unless
        // it was already active.
        if (win_changed[w] || P.PM_MAIN_ICH[w] < 0) {
            if (set_input(fd, w) == 2) win_changed[w] = win_attr_changed[w] = 0;
        }
        if (win_changed[w]) {
            ++changedCount;
            changedWin = w;
        }
    }
    // One changed window with its fade on fades; anything else freezes the
    // output while the channels are re-programmed.
    const bool fade = changedCount == 1 && P.PM_WIN_FADE_EN[changedWin] && !overlay_pending;
    if (fade) {
        for (int c = 0; c < kC331Channels; ++c)
            if (P.PM_WIN_NUM[c] == changedWin) wrForce(r::kLayerCoef, 0, kOch(c));
    } else {
        set_freeze(fd, 1);
    }
    _ImageWindowDef_st iwin[kC331Windows], owin[kC331Windows];
    bool apply[kC331Windows] = {};
    // Input sides for all windows are programmed before the active reset, then output sides inside
    // the same 2…1 set_rtct bracket that set_osd uses.
    for (int w = 0; w < kC331Windows; ++w) {
        apply[w] =
            (win_active[w] || win_changed[w]) && P.PM_WIN_SHAPE[w][0] && P.PM_WIN_SHAPE[w][1];
        if (!apply[w]) continue;
        iwin[w] = c331geo::calc_iwin(P, w);
        owin[w] = c331geo::calc_owin2(P, w, iwin[w]);
        set_display_window_ich(fd, w, iwin[w]);
    }
    reset_act(fd, 0);
    set_rtct(fd, 2);
    for (int w = 0; w < kC331Windows; ++w) {
        if (!apply[w]) continue;
        set_display_window_och(fd, w, iwin[w], owin[w]);
        // The background is shown when bit 0 of the window's output word is set or its port shows
        // background.
        set_input_bkg2(fd, w, (L.win[w].output & 1) || portShowsBackground(P.PM_INPUT[w]));
    }
    clearWindowChannels(fd);
    overlay_pending = 0;
    reset_act(fd, 1);
    if (fade) {
        for (int c = 0; c < kC331Channels; ++c)
            if (P.PM_WIN_NUM[c] == changedWin) wrForce(r::kLayerCoef, 255, kOch(c));
    } else {
        set_freeze(fd, 0);
    }
    set_rtct(fd, 1);
    // All marks are cleared, including those of windows that were not applied, so the next call
    // starts from fresh requests.
    for (int w = 0; w < kC331Windows; ++w) win_active[w] = win_changed[w] = win_attr_changed[w] = 0;
}

void c331_manage::c331_SetWinPriority(int window, int pri) {
    const int win = slotOf(window);
    if (win < 0) return;
    // `window` is an image window number and hidden windows are ignored. The value is clamped, so
    // 9 becomes 5. This only updates the record; c331_SetWinPriority1 derives and writes the
    // layers.
    L.win[win].priority = static_cast<uint8_t>(std::clamp(pri, 0, 5));
}

void c331_manage::c331_SetWinPriority1(int fd) {
    c331alloc::c331_SetWinPriority1(L, P);
    // Layers derived by c331alloc from the priorities are written only to channels that belong to
    // a window.
    for (int c = 0; c < kC331Channels; ++c)
        if (P.PM_WIN_NUM[c] != r::kNoWindow) wr(r::kOchLayer, P.PM_OVERLAY[c], kOch(c));
    (void)fd;
}

void c331_manage::c331_SetWinAttr(int window, int data) {
    const int win = slotOf(window);
    if (win < 0) return;
    // Bits 0-1 of `data` give the rotation and the two flags: data 3 gives rotate 3 and both flags
    // set. The output is re-programmed at once on the manager's own descriptor.
    L.win[win].rotate = static_cast<uint8_t>(data & 3);
    attr_flag0[win] = data & 1;
    attr_flag1[win] = (data >> 1) & 1;
    win_changed[win] = win_attr_changed[win] = 1;
    set_output(c331_fd);
}

void c331_manage::c331_SetWinDbdMode(int fd, int window, int selection) {
    // A window that is not shown has no slot to change.
    const int win = slotOf(window);
    if (win < 0) return;
    bool oor = false;
    // An out-of-range selection is only logged here; the stored code is whatever
    // dbdCodeOfSelection returns. set_output then re-allocates input channels, since the mode
    // changes how many the window needs.
    P.PM_WIN_DBD_MODE[win] = c331geo::dbdCodeOfSelection(selection, &oor);
    if (oor) debugPrint("\t !!!!!!!!DBD_MODE OOR!!!!!!!, set it to DBD_SINGLE_INPUT");
    win_changed[win] = 1;
    set_output(fd);
}
