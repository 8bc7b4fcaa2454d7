// The scaler manager's thread: identification and start-up of the chip, then
// the running passes that apply parameter-image changes and follow the inputs.
#include <pthread.h>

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

namespace r = c331reg;

namespace {

constexpr int kServiceBits = 98;   // one debug action per set bit (lowest acts)
constexpr int kServicePrint = 99;  // parameter print, value − 1 selects the group
constexpr int kServiceGroups = 100;
constexpr int kPatternByte = 0x360;
constexpr int kLedParaWaitMs = 3000;

using R = KelRamPara;

// Word at `at` of the live image and of its shadow.
struct Diff {
    const uint8_t* live;
    const uint8_t* shadow;
    uint16_t now(int at) const { return static_cast<uint16_t>(live[at] | live[at + 1] << 8); }
    uint16_t was(int at) const { return static_cast<uint16_t>(shadow[at] | shadow[at + 1] << 8); }
    bool changed(int at) const { return now(at) != was(at); }
};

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
    // a pass found nothing to do, the inputs are looked at every 5 ticks (a
    // source plugged or retimed is still followed within 50 ms, and a
    // parameter change wakes the thread at once).
    for (;;) self->servePass(self->settled_ ? 50 : 10);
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
    load_system_param();
    define_param();
    drv->init_reg_acc_param();
    write_initial_setting(c331_fd, 1);
    set_rtct(c331_fd, 1);
    load_param();
    if (ram && ram->word(R::kCustomMenu) == 1) g_osd_update = 1;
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
    if (ram)
        kelApi_PnlInit2(ram->word(1378), ram->word(1380), ram->word(1412), ram->word(1414),
                        ram->word(1376));
    c331_SetBrightness(50);
    if (ram) {
        c331_SetContrast(ram->word(2178));
        c331_SetSharpness(ram->word(2180));
        c331_SetColorTemp(static_cast<uint32_t>(
            (ram->word(2184) & 0xFF) | (ram->word(2190) & 0xFF) << 8 |
            (ram->word(2188) & 0xFF) << 16 | (ram->word(2186) & 0xFFu) << 24));
        c331_SetSaturation(ram->word(2182));
    }
    set_output(c331_fd);
    start_state = kRunning;
    if (!g_fpga_c331_start.exchange(1)) fpga_manage::pInstance()->wake();
}

void c331_manage::c331managerdeal(int request) {
    KelRamPara* ram = KelRamPara::p_kelrampara_config;
    settled_ = request == 0;
    if (request >= 2) {
        // Full re-initialisation: the chip is programmed again from the image.
        ScalerRequest::lock();
        start_state = kStartUp;
        startStep();
        if (ram) ram->test_signal(request);
        ScalerRequest::unlock();
    } else if (request && ram) {
        ScalerRequest::lock();
        if (!g_force_bkcolor) kelApi_forceColorDisable(c331_fd);
        // Snapshot both copies: other threads go on writing the image.
        uint8_t live[R::kImageSize], shadow[R::kImageSize];
        pthread_mutex_lock(&ram->mutex);
        std::memcpy(live, ram->ram_para, sizeof live);
        std::memcpy(shadow, ram->ram_para_shadow, sizeof shadow);
        pthread_mutex_unlock(&ram->mutex);
        applyChanges(live, shadow);
        ram->test_signal(request);
        serviceBytes();
        ScalerRequest::unlock();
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

void c331_manage::applyChanges(const uint8_t* live, const uint8_t* shadow) {
    const Diff d{live, shadow};
    // Canvas and output size.
    for (int at : {1376, 1378, 1380, 1412, 1414}) {
        if (!d.changed(at)) continue;
        // The sending card takes the previous canvas first; a card that never
        // does must not stop the scaler, so the wait is bounded.
        for (int ms = 0; g_set_led_para == 1 && ms < kLedParaWaitMs; ++ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (g_set_led_para == 1) writeLogMsg(1, "scaler: sending card did not take the canvas");
        kelApi_PnlInit2(d.now(1378), d.now(1380), d.now(1412), d.now(1414), d.now(1376));
        {
            QMutexLocker lock(&Utils::_led_para_init_mutex);
            g_set_led_para = 2;
        }
        if (d.now(R::kCustomMenu) == 1) g_osd_update = 1;
        break;
    }
    // Picture controls.
    if (d.changed(2176)) {
        c331_SetBrightness(50);
        QMutexLocker lock(&Utils::_bri_set_mutex);
        fpga_manage::pInstance()->bri_request = 1;
    }
    if (d.changed(2178)) c331_SetContrast(d.now(2178));
    if (d.changed(2180)) c331_SetSharpness(d.now(2180));
    if (d.changed(2182)) c331_SetSaturation(d.now(2182));
    if (d.changed(2184) || d.changed(2186) || d.changed(2188) || d.changed(2190))
        c331_SetColorTemp(static_cast<uint32_t>((d.now(2184) & 0xFF) | (d.now(2190) & 0xFF) << 8 |
                                                (d.now(2188) & 0xFF) << 16 |
                                                (d.now(2186) & 0xFFu) << 24));
    // Priorities.
    for (int w = 0; w < kC331Windows; ++w) {
        int at = 2208 + 2 * w;
        if (!d.changed(at)) continue;
        debugPrint("DIFF REG CUSTOM_INFO_IMAGE%d_PRIORITY %04x==>%04x\r\n", w, d.was(at),
                   d.now(at));
        c331_SetWinPriority(w, d.now(at));
        c331_SetWinPriority1(c331_fd);
    }
    // Window blocks: a geometry change re-lays out everything once.
    for (int w = 0; w < kC331Windows; ++w) {
        const int b = R::windowOffset(w);
        bool relayout = false;
        for (int off : {0, 10, 12, 14, 16}) {
            if (!d.changed(b + off)) continue;
            debugPrint("DIFF REG win[%#x] reg:%x %04x==>%04x\r\n", w, b + off, d.was(b + off),
                       d.now(b + off));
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
        if (d.changed(b + 4)) c331_SetWinAttr(w, d.now(b + 4));
        if (d.changed(b + 8)) {
            const uint16_t input = d.now(b + 8);
            int source = input & 0xFF;
            if (input & 0x8000) {
                int index = input & 0xFF;
                if (index < R::kCropEntries) {
                    int at = R::kCropTable + 10 * index;
                    ST_RECT rect{d.now(at + 2), d.now(at + 4), d.now(at + 6), d.now(at + 8)};
                    c331_SetInputsourceCrop(w, index);
                    c331_SetCrop(w, 1, &rect);
                    source = d.now(at) & 0x0F;
                }
            } else if (d.was(b + 8) & 0x8000) {
                ST_RECT none{};
                c331_SetCrop(w, 0, &none);
            }
            c331_SetInputsource(w, source);
            if (d.now(R::kSelectedWindow) == w) tarvosource::pInstance()->recheck_sources = 1;
        }
        if (d.changed(b + 18)) c331_SetWinOutput(c331_fd, w, d.now(b + 18));
        if (d.changed(b + 22)) c331_SetWinDbdMode(c331_fd, w, d.now(b + 22));
    }
    for (int w = 0; w < kC331Windows; ++w) {
        if (d.changed(2816 + 4 * w)) P.PM_WIN_FADE_IN[w] = d.now(2816 + 4 * w);
        if (d.changed(2818 + 4 * w)) P.PM_WIN_FADE_OUT[w] = d.now(2818 + 4 * w);
    }
    if (live[kPatternByte] != shadow[kPatternByte]) c331_SetPattern(live[kPatternByte]);
    // Custom EDID timings (896 + 6 × slot) need nothing here: the source
    // thread watches those words itself and rewrites the slot's memory once.
    fpga_manage* fpga = fpga_manage::pInstance();
    if (d.changed(R::kToggle60)) fpga->output_request = 1;
    if (d.changed(1382) || d.changed(1384)) fpga->lcd_request = 1;
    if (d.changed(R::kCustomMenu)) {
        OsdControl::pInstance()->kelApi_OsdSet(0, d.now(R::kCustomMenu));
        if (d.now(R::kCustomMenu)) g_osd_update = 1;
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
