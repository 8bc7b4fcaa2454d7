/*
 * Runs the scaler chip as a process-wide singleton that owns the chip driver, starts the detached
 * manage thread, and programs the start-up state and output panel. Register writes go through a
 * byte-wise shadow of what the chip holds, under the recursive register mutex. wr skips a write
 * whose bytes all match the shadow, and wrForce always writes and updates the shadow. wrBits
 * compares only the masked bits of the first byte. Anything that changes the chip behind the
 * shadow must be followed by invalidateRegisterShadow, as resetState and write_initial_setting do.
 */
#include "video/c331_manage.h"

#include <pthread.h>

#include <QMutexLocker>
#include <algorithm>
#include <mutex>

#include "core/global.h"
#include "core/kelrampara.h"
#include "core/log_msg.h"
#include "core/utils.h"
#include "hal/chips/c331_regs.h"
#include "video/c331_alloc.h"

namespace r = c331reg;

c331_manage* c331_manage::p_c331_manage = nullptr;

// call_once creates the instance on the first call from any thread; the instance is never deleted.
c331_manage* c331_manage::pInstance() {
    static std::once_flag once;
    std::call_once(once, [] { p_c331_manage = new c331_manage(); });
    return p_c331_manage;
}

c331_manage::c331_manage() {
    writeLogMsg(3, "====c331_manage::c331_manage()=====");
    drv = new c331_drv();
    lutCache_.clear();
}

// A second call after success returns 0 at once. On thread failure it returns 255 and leaves
// threadStarted_ false, so a later call runs the driver's initialize again and retries.
int c331_manage::initialize() {
    if (threadStarted_) return 0;
    c331_fd = drv->initialize();
    debugPrint("\n c331_fd = %02x \n", c331_fd);
    debugPrint("\n c331_id = %02x \n", drv->read_C331(c331_fd, r::kChipId));
    pthread_t thread;
    if (pthread_create(&thread, nullptr, &c331_manage::c331manageThread, this) != 0) {
        debugPrint("create manage thread failed\n");
        writeLogMsg(1, "create check source thread failed");
        return 255;
    }
    pthread_detach(thread);
    threadStarted_ = true;
    return 0;
}

// --- register writes with a shadow of what the chip holds ---

void c331_manage::invalidateRegisterShadow() {
    // Emptying the shadow makes the next wr of every register reach the chip; the LUT cache is
    // emptied along with it.
    std::lock_guard<std::recursive_mutex> lock(regMutex_);
    shadow_.clear();
    lutCache_.clear();
    drv->init_reg_acc_param();
}

// Returns all parameter, layout, panel, window and port state to defaults and sets every input
// channel owner to -1. It then calls the driver's initialize again. The shadow is dropped last,
// because the chip state it mirrored is no longer known.
void c331_manage::resetState() {
    P = c331_param{};
    L = c331_layout{};
    pnl = c331_panel{};
    for (int w = 0; w < kC331Windows; ++w)
        win_active[w] = win_changed[w] = win_attr_changed[w] = attr_flag0[w] = attr_flag1[w] =
            win_switch_effect[w] = 0;
    for (auto& o : ich_owner) o = -1;
    overlay_pending = pattern_active = input_switched = 0;
    for (int p = 0; p < kC331Ports; ++p) {
        PI_MEAS[p] = PortMeasure{};
        PI_HDMI_INFO[p] = HDMI_INFO{};
        PI_EXTRA_UPDATE[p] = 0;
    }
    for (auto& c : g_chg_input) c = 0;
    relayouts = 0;
    c331_fd = drv->initialize();
    invalidateRegisterShadow();
}

// The value is clamped to what the register width holds: a 2-byte register turns 70000 into 65535
// and -5 into 0. Each byte is looked up under bank<<8 | address+i, and if any byte is missing or
// differs, the whole register is written. A register of width 0 always goes to wrForce.
void c331_manage::wr(uint32_t code, int64_t value, int bankOffset) {
    std::lock_guard<std::recursive_mutex> lock(regMutex_);
    // Geometry values are clamped into the register's width so that an odd
    // layout can never wrap into a different, valid-looking value.
    const uint32_t width = r::widthOf(code);
    const int64_t max = width >= 4 ? int64_t{0xFFFFFFFF} : (int64_t{1} << (8 * width)) - 1;
    const uint32_t v = static_cast<uint32_t>(std::clamp<int64_t>(value, 0, max));
    // The bank offset selects per-channel copies; the sum wraps within 8 bits.
    const uint32_t bank = (r::bankOf(code) + bankOffset) & 0xFF;
    bool same = true;
    for (uint32_t i = 0; i < width && same; ++i) {
        auto it = shadow_.find(bank << 8 | (r::addressOf(code) + i));
        same = it != shadow_.end() && it->second == ((v >> (8 * i)) & 0xFF);
    }
    if (same && width > 0) return;
    wrForce(code, v, bankOffset);
}

void c331_manage::wrForce(uint32_t code, uint32_t value, int bankOffset) {
    std::lock_guard<std::recursive_mutex> lock(regMutex_);
    const uint32_t bank = (r::bankOf(code) + bankOffset) & 0xFF;
    for (uint32_t i = 0; i < r::widthOf(code); ++i)
        shadow_[bank << 8 | (r::addressOf(code) + i)] = (value >> (8 * i)) & 0xFF;
    // writes_ counts bytes sent, not calls.
    writes_ += r::widthOf(code);
    drv->write_C331(c331_fd, code, value, bankOffset);
}

// Consults only the first byte's shadow. When the masked bits already match, nothing is written.
// Otherwise the masked write is followed by a read-back, since the shadow does not know the bits
// outside the mask.
void c331_manage::wrBits(uint32_t code, uint32_t bits, uint32_t mask) {
    std::lock_guard<std::recursive_mutex> lock(regMutex_);
    const uint32_t key = r::bankOf(code) << 8 | r::addressOf(code);
    auto it = shadow_.find(key);
    if (it != shadow_.end() && (it->second & mask) == (bits & mask)) return;
    drv->write_c331_mask(c331_fd, code, bits, mask);
    shadow_[key] = drv->read_C331(c331_fd, code) & 0xFF;
    ++writes_;
}

// --- start-up programming ---

void c331_manage::load_system_param() {
    P.PS_ACTHW = 1920;
    P.PS_ACTVW = 2160;
    P.PS_HTOTAL = 2200;
    P.PS_VTOTAL = 2250;
    P.PS_HBP = 88;
    P.PS_HBP2 = 88;
    P.PS_VSW = 10;
    P.PS_VBP = 72;
}

// Drops the shadow, then forces every channel to a known idle state: output disabled, no window or
// area, layer c+1, pattern off, layer coefficient 255 and input frozen. The output freeze is
// released last.
void c331_manage::write_initial_setting(int fd, int) {
    invalidateRegisterShadow();
    set_rtct(fd, 2);
    reset_act(fd, 0);
    for (int c = 0; c < kC331Channels; ++c) {
        wrForce(r::ochEnable(c), 0);
        wrForce(r::kOchWindow, r::kNoWindow, r::kChannelStride * c);
        wrForce(r::kOchArea, r::kNoArea, r::kChannelStride * c);
        wrForce(r::kOchLayer, static_cast<uint32_t>(c + 1), r::kChannelStride * c);
        wrForce(r::kPatternEnable, 0, r::kChannelStride * c);
        wrForce(r::kLayerCoef, 255, r::kChannelStride * c);
        wrForce(r::kIchWindow, r::kNoWindow, r::kChannelStride * c);
        wrForce(r::kIchFreeze, 1, r::kChannelStride * c);
    }
    set_freeze(fd, 0);
}

// The fd argument is ignored; these go through wrForce, so they reach the chip even when the
// shadow already holds the value.
void c331_manage::set_rtct(int, int first) { wrForce(r::kRtct, static_cast<uint32_t>(first)); }
void c331_manage::set_freeze(int, int on) { wrForce(r::kOutputFreeze, on ? 1 : 0); }
void c331_manage::reset_act(int, int on) { wrForce(r::kActReset, on ? 1 : 0); }

// --- output panel ---

int c331_manage::kelApi_PnlInit2(int32_t ledW, int32_t ledH, int32_t out1W, int32_t out1H,
                                 int32_t splice) {
    // The panel is derived and written first because the layout words below copy its unit, origin
    // and canvas. The channel unit width and height are kept at least 1.
    c331panel::fillSplice(pnl, ledW, ledH, out1W, out1H, splice);
    c331panel::kelApi_PnlInitOch3(pnl);
    kelApi_WriteRam(ImageMap::kSpliceMode.offset);
    debugPrint("\t width:  %d\n\t HTT:    %d\n\t HBLANK: %d\n\t HFP:    %d\n\t HSW:    %d\n", pnl.U,
               pnl.HTT, pnl.HTT - pnl.U, pnl.HFP, pnl.HSW);
    kelApi_c331InitRegPanel();
    // The channel unit and origin move every window: re-allocate.
    L.arrang = pnl.arrang;
    L.U = std::max(pnl.U, 1);
    L.V = std::max(pnl.V, 1);
    L.xOffset = pnl.xOffset;
    L.yOffset = pnl.yOffset;
    L.canvasW = pnl.ledW;
    L.canvasH = pnl.ledH;
    // The layout is checked against this canvas: loaded before it, a window
    // wider than the previous canvas would have been refused.
    kelApi_initEnvC331();
    // Port measurements are reset and every port's PI_UPDATE set before the windows are
    // re-allocated and re-initialised.
    for (int p = 0; p < kC331Ports; ++p) PI_MEAS[p] = PortMeasure{};
    for (auto& m : P.PI_UPDATE) m = 1;
    kelApi_MultiWinChAlloc(1);
    kelApi_MultiWinChInit();
    debugPrint("[kelApi_PnlInit2] ledW:%d ledH:%d, out1w:%d, out1h:%d, splice:%s\n", ledW, ledH,
               out1W, out1H, c331panel::spliceName(pnl.splice));
    return 0;
}

void c331_manage::kelApi_c331InitRegPanel() {
    c331panel::deriveSystemWords(pnl, P);
    debugPrint("width:%4d, hsw:%4d, hfp:%4d, htt:%4d,   height:%4d, vsw:%4d, vfp:%4d, vtt:%4d,\n",
               pnl.U, pnl.HSW, pnl.HFP, pnl.HTT, pnl.V, pnl.VSW, pnl.VFP, pnl.VTT);
    wr(r::kHswHalf1, pnl.HSW / 2 - 1);
    wr(r::kVsw1, pnl.VSW - 1);
    wr(r::kHswHalf2, pnl.HSW / 2 - 1);
    wr(r::kVsw2, pnl.VSW - 1);
    wr(r::kActHw, P.PS_ACTHW);
    wr(r::kActVw, P.PS_ACTVW);
    wr(r::kHTotal, P.PS_HTOTAL);
    wr(r::kVTotal, P.PS_VTOTAL);
    wr(r::kHbp, P.PS_HBP);
    wr(r::kVbp, P.PS_VBP);
    wr(r::kOaoiHst, P.PS_OAOIHST);
    wr(r::kOaoiHed, P.PS_OAOIHED);
    wr(r::kOaoiVst, P.PS_OAOIVST);
    wr(r::kOaoiVed, P.PS_OAOIVED);
    wr(r::kPanelHw, P.PS_PANEL_HW);
    wr(r::kPanelVw, P.PS_PANEL_VW);
    wr(r::kPanelHShape, P.PS_PANEL_HSHAPE);
    wr(r::kPanelVShape, P.PS_PANEL_VSHAPE);
    wr(r::kVboTxMode, P.PS_VBOTX_MODE);
    wr(r::kVboTxLayout, P.PS_VBOTX_LAYOUT);
    wr(r::kArrangement, pnl.arrang);
    wr(r::kCanvasXOffset, pnl.xOffset);
    wr(r::kCanvasYOffset, pnl.yOffset);
    wr(r::kCanvasWidth, pnl.ledW);
    wr(r::kCanvasHeight, pnl.ledH);
    if (P.PS_VBOTX_MODE == 2) debugPrint("PS_VBOTX_MODE = 2");
    debugPrint("\t PS_VBOTX_LAYOUT:%d\n", P.PS_VBOTX_LAYOUT);
}

// Packs lo into the low byte and hi into the next one, then prints each byte's fields. Bits 0-1
// pick the clock name, bits 2-3 the VS source, bits 4-5 the FLD source, and bit 6 the enable. For
// example, 0x45 prints Enable, XTALCLK and PO1HS for output 1.
void c331_manage::c331_outputTimmingCtrlReg(uint8_t lo, uint8_t hi) {
    wr(r::kOutputTimingCtrl, lo | hi << 8);
    static const char* kClk[4] = {"CLK", "XTALCLK", "PIPLLCLK", "CLK"};
    static const char* kVs[4] = {"PO%dVS", "PO%dHS", "PO%dACT", "PWMCH%d"};
    static const char* kFld[4] = {"PO%dFLD", "PO%dACT", "PO%dHS", "GLPWM%d"};
    const uint8_t bytes[2] = {lo, hi};
    for (int o = 0; o < 2; ++o) {
        uint8_t b = bytes[o];
        char vs[16], fld[16];
        std::snprintf(vs, sizeof vs, kVs[(b >> 2) & 3], o + 1);
        std::snprintf(fld, sizeof fld, kFld[(b >> 4) & 3], o + 1);
        debugPrint("POSY%dEN:%s PO%dCLK:%s PO%dVS:%s PO%dFLD:%s\n", o + 1,
                   b & 0x40 ? "Enable" : "Disable", o + 1, kClk[b & 3], o + 1, vs, o + 1, fld);
    }
}

// Writes back only for the splice-mode address, and only when the RAM parameter object exists.
void c331_manage::kelApi_WriteRam(int address) {
    KelRamPara* ram = KelRamPara::p_kelrampara_config;
    // The results follow the canvas words; nothing else is written back.
    if (!ram || address != ImageMap::kSpliceMode.offset) return;
    const c331panel::WriteBack w = c331panel::kelApi_WriteRam(pnl);
    const std::pair<ImageMap::Field, uint16_t> results[ImageMap::kPanelResultCount] = {
        {ImageMap::kCanvasOriginX, w.xOffset}, {ImageMap::kCanvasOriginY, w.yOffset},
        {ImageMap::kOutputLinks, w.links},     {ImageMap::kOutputChannels, w.channels},
        {ImageMap::kChannelWidth, w.U},        {ImageMap::kChannelHeight, w.V},
        {ImageMap::kLaneMode, w.laneMode}};
    // Into the working image too: what is applied includes what the scaler
    // wrote itself, and a changed origin is still seen as a change by the pass.
    ram->edit([&](ParamImage& live) {
        // Each result goes into both the live image and image_ within the same edit.
        for (const auto& [field, value] : results) {
            live.set(field, value);
            image_.set(field, value);
        }
    });
}
