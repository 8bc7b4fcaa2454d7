// Window layout loading from the parameter image and the chip's start-up
// parameter words.
#include <cstring>

#include "core/global.h"
#include "core/kelrampara.h"
#include "hal/chips/c331_regs.h"
#include "video/c331_geometry.h"
#include "video/c331_manage.h"
#include "video/input_ports.h"

namespace r = c331reg;

namespace {
namespace M = ImageMap;
}  // namespace

// Clears the per-window crop and fade enables along with every port's measurement, HDMI info and
// update flags; loadLayout sets the window enables again for the windows it accepts.
void c331_manage::define_param() {
    // Nothing chip-specific beyond the defaults: the channels start idle and
    // the panel words come from the canvas registers.
    for (int w = 0; w < kC331Windows; ++w) {
        P.PM_INPUT_OFFSET_EN[w] = 0;
        P.PM_WIN_FADE_EN[w] = 0;
    }
    for (int p = 0; p < kC331Ports; ++p) {
        PI_MEAS[p] = PortMeasure{};
        PI_HDMI_INFO[p] = HDMI_INFO{};
        P.PI_UPDATE[p] = PI_EXTRA_UPDATE[p] = 0;
    }
}

// Without a parameter image the default layout is used, and the window attribute flags keep their
// earlier values.
void c331_manage::load_param() {
    if (!KelRamPara::p_kelrampara_config) {
        kelApi_initEnvC331Default();
        return;
    }
    kelApi_initEnvC331();
}

void c331_manage::kelApi_initEnvC331() {
    // A rejected or missing image layout falls back to the default; the attribute flags below are
    // still read from image_ either way, and every window is marked changed.
    imageLayoutLoaded_ = KelRamPara::p_kelrampara_config && loadLayout(image_);
    if (!imageLayoutLoaded_) kelApi_initEnvC331Default();
    for (int w = 0; w < kC331Windows; ++w) {
        const int attr = static_cast<int>(image_.get(M::window(w).attribute)) & 3;
        win_attr_changed[w] = 1;
        attr_flag0[w] = attr & 1;
        attr_flag1[w] = (attr >> 1) & 1;
    }
}

// image_ keeps its previous content when there is no parameter image.
void c331_manage::takeImage() {
    if (KelRamPara* ram = KelRamPara::p_kelrampara_config) image_ = ram->snapshot();
}

// Slot of L.win that loadLayout packed `window` into, or −1 when the window is out of range,
// disabled or at or past winCount.
int c331_manage::slotOf(int window) const {
    if (window < 0 || window >= kC331Windows) return -1;
    const int slot = L.slotOfWindow[window];
    return slot >= 0 && slot < L.winCount ? slot : -1;
}

// Packs the enabled windows, in window order, into consecutive slots of a local copy, checks them
// against the canvas, and copies them into L only if every check passes. P's per-slot words are
// written while packing, which is why a rejection clears them. Returns false with L unchanged when
// no window is enabled or any check fails.
bool c331_manage::loadLayout(const ParamImage& image) {
    auto word = [&](M::Field f) { return static_cast<int>(image.get(f)); };
    int count = 0;
    for (int w = 0; w < kC331Windows; ++w)
        if (word(M::window(w).enable)) ++count;
    debugPrint("\t wincnt:%d\r\n", count);
    if (count == 0) return false;

    ST_WIN_INFO records[kC331Windows];
    int8_t slotFor[kC331Windows];
    int n = 0;
    const bool window0 = word(M::window(0).enable) != 0;
    for (int w = 0; w < kC331Windows; ++w) {
        const M::WindowRecord b = M::window(w);
        slotFor[w] = -1;
        if (!word(b.enable)) continue;
        slotFor[w] = static_cast<int8_t>(n);
        ST_WIN_INFO& rec = records[n];
        int priority = word(M::priority(w));
        // For example, priority 7 becomes 1.
        if (priority > 5) {
            debugPrint(" WIN%d PRIORITY:%x OOR,reset to %d\n", w, priority, priority % 6);
            priority %= 6;
        }
        rec.priority = static_cast<uint8_t>(priority);
        // Stored positions include the layout offset; the canvas checks below subtract it again.
        rec.x = static_cast<uint16_t>(word(b.x) + L.xOffset);
        rec.y = static_cast<uint16_t>(word(b.y) + L.yOffset);
        rec.w = static_cast<uint16_t>(word(b.width));
        rec.h = static_cast<uint16_t>(word(b.height));
        const int input = word(b.source);
        // A crop source carries the crop-table index in its low byte, and the window's input is
        // then read from that crop entry; an index past the table reads entry 0.
        if (input & M::kSourceIsCrop) {
            P.PM_INPUT_OFFSET_EN[n] = 1;
            rec.cropIndex = static_cast<uint8_t>(input & 0xFF);
            int index = rec.cropIndex < M::kCropEntries ? rec.cropIndex : 0;
            rec.source = static_cast<uint8_t>(word(M::crop(index).word0) & 7);
        } else {
            P.PM_INPUT_OFFSET_EN[n] = 0;
            rec.source = static_cast<uint8_t>(input & 7);
        }
        rec.winEn = 1;
        rec.rotate = static_cast<uint8_t>(word(b.attribute));
        const int output = word(b.flags);
        rec.output = static_cast<uint8_t>(output & 0xFF);
        P.PM_WIN_FADE_EN[n] = (output >> 2) & 1;
        if (output & static_cast<int>(M::kFlagPatternOn)) {
            bool oor = false;
            P.PM_WIN_DBD_MODE[n] = c331geo::dbdCodeOfSelection(word(b.dbdMode), &oor);
            if (oor) debugPrint("\t !!!!!!!!DBD_MODE OOR!!!!!!!");
        } else {
            P.PM_WIN_DBD_MODE[n] = DBD_DISABLE;
        }
        P.PM_WIN_FADE_IN[n] = word(M::fade(w).in);
        P.PM_WIN_FADE_OUT[n] = word(M::fade(w).out);
        debugPrint("\t win%d:(%d,%d,%d,%d) input:%s, winEn:%d,rotate:%d\r\n", n, rec.x, rec.y,
                   rec.w, rec.h, InputPorts::sourceName(rec.source), rec.winEn, rec.rotate);
        ++n;
    }

    const char* splice = word(M::kSpliceMode) == 4 ? "SPLICE_CP1TO2" : "SPLICE_NONE";
    const int canvasW = L.canvasW, canvasH = L.canvasH;
    bool ok = true;
    for (int w = 0; w < n; ++w) {
        const ST_WIN_INFO& rec = records[w];
        // Canvas 1920 wide, xOffset 0, x 1000 and w 1000 give 2000 > 1920 and reject the layout;
        // every window is still checked, so each fault gets logged.
        if (rec.x - L.xOffset + rec.w > canvasW) {
            debugPrint("\t OOR for %s win:%d x:%d w:%d, pnl->w:%d\r\n", splice, w, rec.x, rec.w,
                       canvasW);
            ok = false;
        }
        if (rec.y - L.yOffset + rec.h > canvasH) {
            debugPrint("\t OOR for %s win:%d y:%d h:%d, pnl->h\r\n", splice, w, rec.y, rec.h);
            ok = false;
        }
        if (rec.source > 5) {
            debugPrint("\t OOR for %s win:%d, input:%s\r\n", splice, w,
                       InputPorts::sourceName(rec.source));
            ok = false;
        }
        if (rec.rotate > 3) {
            debugPrint("\t OOR for %s win%d rotate:%d\r\n", splice, w, rec.rotate);
            ok = false;
        }
    }
    // Window 0 must be enabled even when others are.
    if (!window0) {
        debugPrint("\t OOR for %s win0 disable\r", splice);
        ok = false;
    }
    if (!ok) {
        // Nothing of the rejected layout may stay behind for the default one.
        for (int w = 0; w < kC331Windows; ++w) {
            P.PM_INPUT_OFFSET_EN[w] = P.PM_WIN_FADE_EN[w] = 0;
            P.PM_WIN_DBD_MODE[w] = DBD_DISABLE;
            P.PM_WIN_FADE_IN[w] = P.PM_WIN_FADE_OUT[w] = 0;
        }
        return false;
    }

    // A priority already taken moves to the lowest free one.
    bool taken[kC331Windows] = {};
    // Priorities 2, 2, 0 become 2, 0, 1: the second 2 takes 0, the lowest free one, so the later 0
    // then moves to 1.
    for (int w = 0; w < n; ++w) {
        int p = records[w].priority;
        if (taken[p]) {
            int free = 0;
            while (free < kC331Windows && taken[free]) ++free;
            debugPrint("\t\t win%d layer:%d already assigned, reset it to :%d\n", w, p, free);
            p = free;
            records[w].priority = static_cast<uint8_t>(p);
        }
        taken[p] = true;
    }
    L.winCount = n;
    // Slots past the packed count become empty records with crop disabled; slotOfWindow maps each
    // window to its slot, or −1.
    for (int w = 0; w < kC331Windows; ++w) {
        L.win[w] = w < n ? records[w] : ST_WIN_INFO{};
        L.slotOfWindow[w] = slotFor[w];
        if (w >= n) P.PM_INPUT_OFFSET_EN[w] = 0;
    }
    return true;
}
