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

using R = KelRamPara;

uint16_t wordAt(const uint8_t* image, int at) {
    return static_cast<uint16_t>(image[at] | image[at + 1] << 8);
}

}  // namespace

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

void c331_manage::load_param() {
    KelRamPara* ram = KelRamPara::p_kelrampara_config;
    if (!ram) {
        kelApi_initEnvC331Default();
        return;
    }
    kelApi_initEnvC331();
}

void c331_manage::kelApi_initEnvC331() {
    KelRamPara* ram = KelRamPara::p_kelrampara_config;
    uint8_t image[R::kImageSize] = {};
    if (ram) {
        pthread_mutex_lock(&ram->mutex);
        std::memcpy(image, ram->ram_para, sizeof image);
        pthread_mutex_unlock(&ram->mutex);
    }
    if (!ram || !loadLayout(image)) kelApi_initEnvC331Default();
    for (int w = 0; w < kC331Windows; ++w) {
        const int attr = wordAt(image, R::windowOffset(w) + 4) & 3;
        win_attr_changed[w] = 1;
        attr_flag0[w] = attr & 1;
        attr_flag1[w] = (attr >> 1) & 1;
    }
}

bool c331_manage::loadLayout(const uint8_t* image) {
    int count = 0;
    for (int w = 0; w < kC331Windows; ++w)
        if (wordAt(image, R::windowOffset(w))) ++count;
    debugPrint("\t wincnt:%d\r\n", count);
    if (count == 0) return false;

    ST_WIN_INFO records[kC331Windows];
    int n = 0;
    bool window0 = wordAt(image, R::windowOffset(0)) != 0;
    for (int w = 0; w < kC331Windows; ++w) {
        const int b = R::windowOffset(w);
        if (!wordAt(image, b)) continue;
        ST_WIN_INFO& rec = records[n];
        int priority = wordAt(image, 2208 + 2 * w);
        if (priority > 5) {
            debugPrint(" WIN%d PRIORITY:%x OOR,reset to %d\n", w, priority, priority % 6);
            priority %= 6;
        }
        rec.priority = static_cast<uint8_t>(priority);
        rec.x = static_cast<uint16_t>(wordAt(image, b + 10) + L.xOffset);
        rec.y = static_cast<uint16_t>(wordAt(image, b + 12) + L.yOffset);
        rec.w = wordAt(image, b + 14);
        rec.h = wordAt(image, b + 16);
        const uint16_t input = wordAt(image, b + 8);
        if (input & 0x8000) {
            P.PM_INPUT_OFFSET_EN[n] = 1;
            rec.cropIndex = static_cast<uint8_t>(input & 0xFF);
            int index = rec.cropIndex < R::kCropEntries ? rec.cropIndex : 0;
            rec.source = static_cast<uint8_t>(wordAt(image, R::kCropTable + 10 * index) & 7);
        } else {
            P.PM_INPUT_OFFSET_EN[n] = 0;
            rec.source = static_cast<uint8_t>(input & 7);
        }
        rec.winEn = 1;
        rec.rotate = static_cast<uint8_t>(wordAt(image, b + 4));
        const uint16_t output = wordAt(image, b + 18);
        rec.output = static_cast<uint8_t>(output & 0xFF);
        P.PM_WIN_FADE_EN[n] = (output >> 2) & 1;
        if (output & 0x100) {
            bool oor = false;
            P.PM_WIN_DBD_MODE[n] = c331geo::dbdCodeOfSelection(wordAt(image, b + 22), &oor);
            if (oor) debugPrint("\t !!!!!!!!DBD_MODE OOR!!!!!!!");
        } else {
            P.PM_WIN_DBD_MODE[n] = DBD_DISABLE;
        }
        P.PM_WIN_FADE_IN[n] = wordAt(image, 2816 + 4 * w);
        P.PM_WIN_FADE_OUT[n] = wordAt(image, 2818 + 4 * w);
        debugPrint("\t win%d:(%d,%d,%d,%d) input:%s, winEn:%d,rotate:%d\r\n", n, rec.x, rec.y,
                   rec.w, rec.h, InputPorts::sourceName(rec.source), rec.winEn, rec.rotate);
        ++n;
    }

    const char* splice = wordAt(image, 1376) == 4 ? "SPLICE_CP1TO2" : "SPLICE_NONE";
    const int canvasW = L.canvasW, canvasH = L.canvasH;
    bool ok = true;
    for (int w = 0; w < n; ++w) {
        const ST_WIN_INFO& rec = records[w];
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
    for (int w = 0; w < kC331Windows; ++w) {
        L.win[w] = w < n ? records[w] : ST_WIN_INFO{};
        if (w >= n) P.PM_INPUT_OFFSET_EN[w] = 0;
    }
    return true;
}
