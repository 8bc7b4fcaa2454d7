// The scaler manager's thread: identification and start-up of the chip, then
// the running passes that apply parameter-image changes and follow the inputs.
#include <pthread.h>

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <cstring>
#include <thread>

#include "core/global.h"
#include "core/kelrampara.h"
#include "core/log_msg.h"
#include "core/scaler_request.h"
#include "core/utils.h"
#include "hal/chips/c331_regs.h"
#include "ledout/fpga_manage.h"
#include "video/c331_manage.h"
#include "video/omenu.h"
#include "video/osd_control.h"
#include "video/service_area.h"
#include "video/tarvosource.h"
#include "video/test_patterns.h"

namespace r = c331reg;

namespace {

namespace M = ImageMap;

constexpr int kServiceBits = 98;   // one debug action per set bit (lowest acts)
constexpr int kServicePrint = 99;  // parameter print, value − 1 selects the group
constexpr int kServiceGroups = 100;
// A sending card that never takes the canvas must not stop the scaler.
constexpr int kLedParaWaitMs = 3000;

uint32_t colourTemperature(const ParamImage& image) {
    return (image.get(M::kColourTempType) & 0xFF) | (image.get(M::kColourTempBlue) & 0xFF) << 8 |
           (image.get(M::kColourTempGreen) & 0xFF) << 16 |
           (image.get(M::kColourTempRed) & 0xFFu) << 24;
}

// Waits until the sending card has taken the previous canvas (blanked the
// screen): it clears the handshake under the LED set-up mutex and wakes us.
bool waitForSendingCard() {
    QMutexLocker lock(&Utils::_led_para_init_mutex);
    QDeadlineTimer deadline(kLedParaWaitMs);
    while (g_set_led_para == 1)
        if (!Utils::_led_para_changed.wait(&Utils::_led_para_init_mutex, deadline)) break;
    return g_set_led_para != 1;
}

const char* const kServiceNames[8] = {
    "input_slidebar",    "output_slidebar",   "disable_slidebar", "vbyone_rx_ch1_seq",
    "vbyone_rx_ch2_seq", "read_c331_b174bug", "restart",          "write_read_c331_b80_iacthstch5"};

}  // namespace

void c331_manage::servePass(int timeoutMs) {
    int request = 0;
    if (start_state.load() >= kRunning) {
        request = ScalerRequest::waitAndTake(timeoutMs);
    } else {
        // Identification and start-up keep their pace; requests wait for running.
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    }
    if (state_print_request.exchange(0)) debugPrint("\n c331 update request = %d\n", request);
    if (font_reload_request.exchange(0) && start_state.load() >= kRunning) {
        load_char();
        read_c331_font(c331_fd);
        update_font(c331_fd);
    }
    if (start_state.load() < kRunning) {
        startStep();
        if (request && KelRamPara::p_kelrampara_config)
            KelRamPara::p_kelrampara_config->test_signal(request);
        return;
    }
    c331managerdeal(request);
}

void* c331_manage::c331manageThread(void* arg) {
    auto* self = static_cast<c331_manage*>(arg);
    pthread_setname_np(pthread_self(), "c331-manage");
    // One tick is the longest a pass waits while anything is going on; once
    // a pass found nothing to do, the inputs are looked at every 10 ticks (a
    // source plugged or retimed is still followed within 0.1 s, well inside
    // the time a receiver needs to lock; a parameter change wakes the thread
    // at once).
    for (;;) self->servePass(self->settled_ ? 100 : 10);
    return nullptr;
}

void c331_manage::startStep() {
    int state = start_state.load();
    if (state < kStartUp) {
        uint32_t id = drv->read_C331(c331_fd, r::kChipId) & 0xFF;
        if (id == r::kChipIdValue) {
            start_state = state + 1;
            debugPrint("\n ok c331_id = 0x24x ");
        } else {
            debugPrint("\n error c331_id = %02x \n", id);
        }
        return;
    }
    if (state != kStartUp) return;
    KelRamPara* ram = KelRamPara::p_kelrampara_config;
    // The whole start-up works from one consistent copy of the image.
    image_ = ram ? ram->snapshot() : ParamImage();
    load_system_param();
    define_param();
    drv->init_reg_acc_param();
    write_initial_setting(c331_fd, 1);
    set_rtct(c331_fd, 1);
    load_param();
    if (ram && image_.get(M::kOsdEnable) == 1) g_osd_update = 1;
    check_input_port(c331_fd);
    load_char();
    read_c331_font(c331_fd);
    update_font(c331_fd);
    if (g_force_bkcolor == 1) {
        for (int n = 0; n < kC331Channels; ++n) {
            wr(r::kIchBkgColor, 0xFF00, r::kChannelStride * n);
            wr(r::kIchBkgEnable, 1, r::kChannelStride * n);
        }
    }
    if (ram) panelFromImage();
    c331_SetBrightness(50);
    if (ram) {
        c331_SetContrast(static_cast<int>(image_.get(M::kContrast)));
        c331_SetSharpness(static_cast<int>(image_.get(M::kSharpness)));
        c331_SetColorTemp(colourTemperature(image_));
        c331_SetSaturation(static_cast<int>(image_.get(M::kSaturation)));
    }
    set_output(c331_fd);
    if (ram) ram->markApplied(image_);
    start_state = kRunning;
    if (!g_fpga_c331_start.exchange(1)) fpga_manage::pInstance()->wake();
}

void c331_manage::panelFromImage() {
    const M::Rect output1 = M::screenRect(0);
    kelApi_PnlInit2(static_cast<int32_t>(image_.get(M::kLedWidth)),
                    static_cast<int32_t>(image_.get(M::kLedHeight)),
                    static_cast<int32_t>(image_.get(output1.width)),
                    static_cast<int32_t>(image_.get(output1.height)),
                    static_cast<int32_t>(image_.get(M::kSpliceMode)));
}

void c331_manage::c331managerdeal(int request) {
    KelRamPara* ram = KelRamPara::p_kelrampara_config;
    settled_ = request == 0;
    if (request >= 2) {
        // Full re-initialisation: the chip is programmed again from the image.
        start_state = kStartUp;
        startStep();
        if (ram) ram->test_signal(request);
    } else if (request && ram) {
        if (!g_force_bkcolor) kelApi_forceColorDisable(c331_fd);
        // Compared with what this thread last applied, not with what was last
        // persisted: a write that lands meanwhile is still applied next time.
        const ParamImage applied = ram->applied();
        image_ = ram->snapshot();
        applyChanges(applied);
        ram->markApplied(image_);
        ram->test_signal(request);
        serviceBytes();
    }
    // The menu file is read whenever asked, also when the start-up asked and
    // no parameter change followed: the banner must not wait for one.
    if (g_osd_update.exchange(0)) {
        settled_ = false;
        OSD_LIST list;
        if (get_json_omenu_para(Omenu::kPath, &list) == 0)
            set_OSD_para(&list.entry[0], *this, *OsdControl::pInstance());
    }
    if (pattern_active) return;
    load_hdmi();
    check_port_valid(c331_fd);
    OsdControl* osd = OsdControl::pInstance();
    if (osd->update_osd_request.exchange(0)) {
        settled_ = false;
        update_osd(c331_fd);
    } else if (osd->set_osd_request.exchange(0)) {
        settled_ = false;
        set_osd(c331_fd, 1);
        osd->set_scroll(*this);
    }
    check_input_port(c331_fd);
    for (int p = 0; p < kC331Ports; ++p) {
        if (!P.PI_UPDATE[p] && !PI_EXTRA_UPDATE[p]) continue;
        settled_ = false;
        bool any = false;
        for (int w = 0; w < kC331Windows; ++w) {
            if (P.PM_INPUT[w] != p) continue;
            debugPrint(
                "\n [c331_main]PI_UPDATE[%d]=%d   PI_ACT  HST=%4d  HW=%4d  VST=%4d  VW=%4d\n", p,
                P.PI_UPDATE[p], P.PI_ACT[p].hst, P.PI_ACT[p].hw, P.PI_ACT[p].vst, P.PI_ACT[p].vw);
            win_changed[w] = 1;
            any = true;
        }
        P.PI_UPDATE[p] = PI_EXTRA_UPDATE[p] = 0;
        if (any) set_output(c331_fd);
    }
}

void c331_manage::applyChanges(const ParamImage& applied) {
    const ParamImage& now = image_;
    auto changed = [&](M::Field f) { return now.differs(applied, f); };
    auto value = [&](M::Field f) { return static_cast<int>(now.get(f)); };
    // Canvas and output size.
    const M::Rect output1 = M::screenRect(0);
    for (M::Field f :
         {M::kSpliceMode, M::kLedWidth, M::kLedHeight, output1.width, output1.height}) {
        if (!changed(f)) continue;
        // The sending card blanks the screen for the previous canvas first.
        if (!waitForSendingCard()) writeLogMsg(1, "scaler: sending card did not take the canvas");
        panelFromImage();
        {
            QMutexLocker lock(&Utils::_led_para_init_mutex);
            g_set_led_para = 2;
        }
        fpga_manage::pInstance()->wake();
        if (value(M::kOsdEnable) == 1) g_osd_update = 1;
        break;
    }
    // Picture controls. The LED brightness itself is the sending card's: it
    // follows the image's percent on its own.
    if (changed(M::kBrightness)) c331_SetBrightness(50);
    if (changed(M::kContrast)) c331_SetContrast(value(M::kContrast));
    if (changed(M::kSharpness)) c331_SetSharpness(value(M::kSharpness));
    if (changed(M::kSaturation)) c331_SetSaturation(value(M::kSaturation));
    if (changed(M::kColourTempType) || changed(M::kColourTempRed) || changed(M::kColourTempGreen) ||
        changed(M::kColourTempBlue))
        c331_SetColorTemp(colourTemperature(now));
    // Priorities.
    for (int w = 0; w < kC331Windows; ++w) {
        if (!changed(M::priority(w))) continue;
        debugPrint("DIFF REG CUSTOM_INFO_IMAGE%d_PRIORITY %04x==>%04x\r\n", w,
                   applied.get(M::priority(w)), now.get(M::priority(w)));
        c331_SetWinPriority(w, value(M::priority(w)));
        c331_SetWinPriority1(c331_fd);
    }
    // Window records: a geometry change re-lays out everything once.
    for (int w = 0; w < kC331Windows; ++w) {
        const M::WindowRecord rec = M::window(w);
        bool relayout = false;
        for (M::Field f : {rec.enable, rec.x, rec.y, rec.width, rec.height}) {
            if (!changed(f)) continue;
            debugPrint("DIFF REG win[%#x] reg:%x %04x==>%04x\r\n", w, f.offset, applied.get(f),
                       now.get(f));
            relayout = true;
        }
        if (relayout) {
            kelApi_initEnvC331();
            kelApi_MultiWinChAlloc(1);
            kelApi_MultiWinChInit();
            set_output(c331_fd);
            ++relayouts;
            break;
        }
        if (changed(rec.attribute)) c331_SetWinAttr(w, value(rec.attribute));
        if (changed(rec.source)) {
            const uint32_t input = now.get(rec.source);
            int source = input & 0xFF;
            if (input & M::kSourceIsCrop) {
                const int index = input & 0xFF;
                if (index < M::kCropEntries) {
                    const M::CropEntry e = M::crop(index);
                    ST_RECT rect{value(e.x), value(e.y), value(e.width), value(e.height)};
                    c331_SetInputsourceCrop(w, index);
                    c331_SetCrop(w, 1, &rect);
                    source = value(e.word0) & 0x0F;
                }
            } else if (applied.get(rec.source) & M::kSourceIsCrop) {
                ST_RECT none{};
                c331_SetCrop(w, 0, &none);
            }
            c331_SetInputsource(w, source);
            if (value(M::kSelectedWindow) == w) tarvosource::pInstance()->recheck_sources = 1;
        }
        if (changed(rec.flags)) c331_SetWinOutput(c331_fd, w, value(rec.flags));
        if (changed(rec.dbdMode)) c331_SetWinDbdMode(c331_fd, w, value(rec.dbdMode));
    }
    for (int w = 0; w < kC331Windows; ++w) {
        const int slot = slotOf(w);
        if (slot < 0) continue;
        if (changed(M::fade(w).in)) P.PM_WIN_FADE_IN[slot] = value(M::fade(w).in);
        if (changed(M::fade(w).out)) P.PM_WIN_FADE_OUT[slot] = value(M::fade(w).out);
    }
    if (changed(M::kTestPattern))
        c331_SetPattern(TestPatterns::generatorPattern(static_cast<int>(value(M::kTestPattern))));
    // Custom EDID timings need nothing here: the source thread watches those
    // words itself and rewrites the slot's memory once.
    fpga_manage* fpga = fpga_manage::pInstance();
    if (changed(M::kScreenState)) fpga->output_request = 1;
    if (changed(M::kCanvasOriginX) || changed(M::kCanvasOriginY)) fpga->lcd_request = 1;
    if (changed(M::kOsdEnable)) {
        OsdControl::pInstance()->kelApi_OsdSet(0, static_cast<uint32_t>(value(M::kOsdEnable)));
        if (value(M::kOsdEnable)) g_osd_update = 1;
    }
    fpga->wake();
}

void c331_manage::serviceBytes() {
    const uint8_t bits = ServiceArea::take(kServiceBits);
    for (int b = 0; b < 8; ++b) {
        if (!(bits & (1u << b))) continue;
        debugPrint("\n service: %s\n", kServiceNames[b]);
        last_service_bit = b;
        if (b == 6) start_state = 0;
        break;
    }
    const uint8_t print = ServiceArea::take(kServicePrint);
    if (print) {
        debugPrint("\n c331 parameters, group %d: wincnt:%d arrang:%d U:%d V:%d relayouts:%u\n",
                   print - 1, L.winCount, L.arrang, L.U, L.V, relayouts.load());
    }
    if (ServiceArea::take(kServiceGroups) & 1) {
        for (int c = 0; c < kC331Channels; ++c)
            debugPrint("\t och%d: win:%d area:%d layer:%d\n", c, P.PM_WIN_NUM[c], P.PM_AREA_NUM[c],
                       P.PM_OVERLAY[c]);
    }
}
