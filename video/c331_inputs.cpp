// The scaler side of input detection: receiver reports copied in, the chip's
// own measurement of each port, no-signal backgrounds and the re-programming
// of windows whose source timing changed.
#include <QMutexLocker>
#include <cmath>
#include <cstdlib>

#include "core/global.h"
#include "core/image_map.h"
#include "core/kelrampara.h"
#include "core/param_image.h"
#include "core/utils.h"
#include "hal/chips/c331_regs.h"
#include "video/c331_geometry.h"
#include "video/c331_manage.h"
#include "video/input_ports.h"
#include "video/tarvosource.h"

namespace r = c331reg;

namespace {

// Compares the receiver reports field by field and prints every field that differs, not only the
// first. The valid flag is not compared, and port is unused.
bool differs(const HDMI_INFO& a, const HDMI_INFO& b, int port) {
    bool changed = false;
#define KEL_FIELD(f)                                                               \
    if (a.f != b.f) {                                                              \
        debugPrint("\n [load_hdmi]" #f "=%d,%d,chaned! \n", static_cast<int>(a.f), \
                   static_cast<int>(b.f));                                         \
        changed = true;                                                            \
    }
    KEL_FIELD(Hact)
    KEL_FIELD(Hsync)
    KEL_FIELD(Hback)
    KEL_FIELD(Hpol)
    KEL_FIELD(Htotal)
    KEL_FIELD(Vact)
    KEL_FIELD(Vsync)
    KEL_FIELD(Vback)
    KEL_FIELD(Vpol)
    KEL_FIELD(Vtotal)
    KEL_FIELD(pfreq)
    KEL_FIELD(type)
    KEL_FIELD(lane)
    KEL_FIELD(ip)
    KEL_FIELD(datamode)
    KEL_FIELD(nosignal)
#undef KEL_FIELD
    (void)port;
    return changed;
}

// The pages show what each source carries from the image's timing table:
// width, height and refresh of the source's receiver, zeros without signal.
void publishSourceTiming(int source, const HDMI_INFO& r) {
    // Sources outside the known range publish nothing.
    if (source < 0 || source >= InputPorts::kSourceCount) return;
    uint32_t width = 0, height = 0, refresh = 0;
    // Without signal, or with a zero total, all three stay 0, so the pages show zeros. The refresh
    // is pfreq scaled by 1e6 over the frame's total pixels, rounded. For example, pfreq 148 with
    // totals 2200x1125 gives 59.8, published as 60.
    if (!r.nosignal && r.Htotal > 0 && r.Vtotal > 0) {
        width = static_cast<uint32_t>(r.Hact);
        height = static_cast<uint32_t>(r.Vact);
        refresh = static_cast<uint32_t>(
            std::lround(static_cast<double>(r.pfreq) * 1e6 / (double(r.Htotal) * r.Vtotal)));
    }
    const ImageMap::Timing t = ImageMap::inputTiming(source);
    KelRamPara* k = KelRamPara::pInstance();
    // The edit callback returns false when all three words already hold these values, so
    // test_signal runs only on a real change.
    const bool changed = k->edit([&](ParamImage& image) {
        if (image.get(t.width) == width && image.get(t.height) == height &&
            image.get(t.refresh) == refresh)
            return false;
        image.set(t.width, width);
        image.set(t.height, height);
        image.set(t.refresh, refresh);
        return true;
    });
    if (changed) k->test_signal(1);
}

}  // namespace

// A stitched window lists its ports in stitch order and returns their count, up to 4, so list
// needs room for 4. Any other window lists its PM_INPUT when that is below kC331Ports. The
// unclamped IWIN only feeds calc_oact_stitching; the port list does not depend on it.
int c331_manage::kelApi_GetWinDbdMultiPort(int win, int* list) const {
    if (win < 0 || win >= kC331Windows || !list) return 0;
    _ImageWindowDef2_St parts[4];
    int ports[4];
    _ImageWindowDef_st iwin = c331geo::calc_iwin(P, win, false);
    int n = c331geo::calc_oact_stitching(P, win, iwin, parts, ports);
    if (n > 0) {
        for (int k = 0; k < n; ++k) list[k] = ports[k];
        return n;
    }
    if (P.PM_INPUT[win] >= kC331Ports) return 0;
    list[0] = P.PM_INPUT[win];
    return 1;
}

// Skips ports with no device, a failed read or an invalid report. A changed report is stored and
// its timing published, and every window showing the port is marked in g_chg_input;
// check_input_port clears that mark once it has measured the port. Stitched windows re-select
// their input channels here at once.
void c331_manage::load_hdmi() {
    tarvosource* src = tarvosource::pInstance();
    for (int port = 0; port < kC331Ports; ++port) {
        const int dev = kelApi_GetPortDevId(port);
        HDMI_INFO now;
        if (dev == InputPorts::kNone || !src->get_hdmi_info(dev, now) || !now.valid) continue;
        // A report seen for the first time counts as changed even when its
        // fields match the empty one: the port is known from now on.
        const bool first = !PI_HDMI_INFO[port].valid;
        if (!differs(now, PI_HDMI_INFO[port], port) && !first) continue;
        PI_HDMI_INFO[port] = now;
        publishSourceTiming(dev, now);
        debugPrint("[load_hdmi] chg_input, port:%d, dev_id:%d\n", port, dev);
        for (int w = 0; w < kC331Windows; ++w) {
            int list[4];
            const int n = kelApi_GetWinDbdMultiPort(w, list);
            bool shows = false;
            for (int k = 0; k < n; ++k) shows = shows || list[k] == port;
            if (!shows) continue;
            g_chg_input[w] = 1;
            if (n > 1) {
                debugPrint("\n[load_hdmi] g_chg_input[%d] = 1 for dbd:%d\n", w,
                           P.PM_WIN_DBD_MODE[w]);
                set_ichsel(c331_fd, w);
            } else {
                debugPrint("\n[load_hdmi] g_chg_input[%d] = 1\n", w);
            }
        }
    }
}

bool c331_manage::portShowsBackground(int port) const {
    return port >= 0 && port < kC331Ports && PI_MEAS[port].nosignal;
}

// Measures only ports that some window shows and that have a valid receiver report. The measure
// latch is switched on before the first read and off after the last, and only when at least one
// port was read.
void c331_manage::check_input_port(int fd) {
    bool used[kC331Ports] = {};
    for (int w = 0; w < kC331Windows; ++w) {
        int list[4];
        const int n = kelApi_GetWinDbdMultiPort(w, list);
        for (int k = 0; k < n; ++k) used[list[k]] = true;
    }
    bool latched = false;
    for (int port = 0; port < kC331Ports; ++port) {
        if (!used[port] || !PI_HDMI_INFO[port].valid) continue;
        if (!latched) {
            wrForce(r::kMeasureLatch, r::kMeasureLatchOn);
            latched = true;
        }
        PortMeasure m;
        // Totals and the period are read as the stored value plus one; active sizes are used as
        // read.
        m.htotal = static_cast<int32_t>(drv->read_C331(fd, r::kMeasHTotal, port)) + 1;
        m.hact = static_cast<int32_t>(drv->read_C331(fd, r::kMeasHAct, port));
        m.vtotal = static_cast<int32_t>(drv->read_C331(fd, r::kMeasVTotal, port)) + 1;
        const int32_t vact = static_cast<int32_t>(drv->read_C331(fd, r::kMeasVAct, port));
        m.period = static_cast<int32_t>(drv->read_C331(fd, r::kMeasPeriod, port)) + 1;
        m.pol = static_cast<int32_t>(drv->read_C331(fd, r::kMeasPolarity, port));
        // No signal means a total outside 2..65534, a period above 0xFFFFFE, or a receiver report
        // of no signal.
        m.nosignal = m.htotal - 2 > 65532 || m.period - 2 > 0xFFFFFC || m.vtotal - 2 > 65532 ||
                     m.htotal < 2 || m.vtotal < 2 || PI_HDMI_INFO[port].nosignal;
        PortMeasure& was = PI_MEAS[port];
        bool anyWindowMarked = false;
        for (int w = 0; w < kC331Windows; ++w)
            anyWindowMarked = anyWindowMarked || (P.PM_INPUT[w] == port && g_chg_input[w]);
        // Small drifts count as the same timing: htotal and hact within 2, vtotal and period
        // within 100, polarity exact. Two no-signal readings always match. A window still marked
        // by load_hdmi forces the update even then.
        const bool same =
            m.nosignal == was.nosignal &&
            (m.nosignal ||
             (std::abs(m.htotal - was.htotal) <= 2 && std::abs(m.hact - was.hact) <= 2 &&
              std::abs(m.vtotal - was.vtotal) <= 100 && std::abs(m.period - was.period) <= 100 &&
              m.pol == was.pol));
        if (same && !anyWindowMarked) continue;
        for (int w = 0; w < kC331Windows; ++w)
            if (P.PM_INPUT[w] == port) g_chg_input[w] = 0;
        const bool signalChanged = m.nosignal != was.nosignal;
        // The new measurement is stored before the background calls, so the next pass compares
        // against it.
        was = m;
        // The background is switched only when the signal state changes, not on every no-signal
        // pass.
        if (m.nosignal) {
            if (signalChanged) set_input_bkg(fd, port, 1);
            continue;
        }
        // The frame and pixel rates are only printed.
        const double fv = static_cast<double>(r::kMeasureRefClock) / m.period;
        const double pixclk = fv * m.htotal * m.vtotal / 1e6;
        P.PI_ACT[port] = {0, m.hact, 0, vact};
        P.PI_MEAS_HW[port] = m.hact;
        P.PI_MEAS_VW[port] = vact;
        P.PI_INTERLACE[port] = PI_HDMI_INFO[port].ip ? 1 : 0;
        // A lane count of 0 keeps the previous lane setting.
        if (PI_HDMI_INFO[port].lane > 0) P.PI_LANE[port] = PI_HDMI_INFO[port].lane;
        debugPrint("PortInfo Updated.  port=%d  STATE=%d  IP=%d  HTOTAL=%4d  VTOTAL=%4d\n", port, 1,
                   P.PI_INTERLACE[port], m.htotal, m.vtotal);
        debugPrint("                   ACTHW=%4d  ACTVW=%4d  FV=%8.4f  FPICLK=%.4f\n", m.hact, vact,
                   fv, pixclk);
        kelApi_updateCrop(port);
        if (signalChanged) set_input_bkg(fd, port, 0);
        P.PI_UPDATE[port] = 1;
    }
    if (latched) wrForce(r::kMeasureLatch, 0);
}

// Acts between measurements when a receiver reports no signal for a port some window shows: it
// marks the port's measurement as no signal under the no-signal mutex and shows the background.
// check_input_port then finds the state unchanged and does not switch again. When the signal
// returns, that state change switches the background off.
void c331_manage::check_port_valid(int fd) {
    for (int port = 0; port < kC331Ports; ++port) {
        // A receiver that lost its source is taken at its word before the
        // next measurement: the windows go to the background at once.
        if (PI_MEAS[port].nosignal || !PI_HDMI_INFO[port].valid) continue;
        if (!PI_HDMI_INFO[port].nosignal) continue;
        bool shown = false;
        for (int w = 0; w < kC331Windows; ++w) {
            int list[4];
            const int n = kelApi_GetWinDbdMultiPort(w, list);
            for (int k = 0; k < n; ++k) shown = shown || list[k] == port;
        }
        if (!shown) continue;
        QMutexLocker lock(&Utils::_check_nosig_mutex);
        PI_MEAS[port].nosignal = true;
        set_input_bkg(fd, port, 1);
    }
}

void c331_manage::set_input_bkg(int fd, int port, int on) {
    debugPrint("[set_input_bkg] port_%d, onoff:%d\n", port, on);
    // All channels of the port's windows switch in the same frame.
    set_rtct(fd, 2);
    for (int w = 0; w < kC331Windows; ++w) {
        int list[4];
        const int n = kelApi_GetWinDbdMultiPort(w, list);
        bool shows = false;
        for (int k = 0; k < n; ++k) shows = shows || list[k] == port;
        if (!shows) continue;
        // A window also gets the background while bit 0 of its layout output word is set, whatever
        // on says.
        set_input_bkg2(fd, w, on || (L.win[w].output & 1));
    }
    set_rtct(fd, 1);
}
