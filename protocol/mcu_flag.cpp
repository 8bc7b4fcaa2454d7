#include "core/global.h"
#include "core/kelrampara.h"
#include "core/scaler_request.h"
#include "protocol/led_setup.h"
#include "protocol/message_deal.h"

namespace {

namespace M = ImageMap;
using R = KelRamPara;

// Step 1: a mode number a tool wrote brings that mode's layout into the
// image; the number the application itself left there (a mode saved or
// taken) means the layout was edited since and matches no mode.
void adoptChosenMode(R& ram, ParamImage& image, uint32_t modeAsSet) {
    const uint32_t mode = image.get(M::kCurrentMode);
    if (mode == modeAsSet) {
        ram.setCurrentMode(0);
    } else if (mode != 0 && ram.takeMode(static_cast<int>(mode) - 1)) {
        image.set(M::kModeSaveRequest, 0);
    } else {
        ram.setCurrentMode(mode);  // no such mode: cleared by the next apply
    }
}

// Step 2: the selected window must exist and be shown.
void checkSelectedWindow(ParamImage& image) {
    uint32_t w = image.get(M::kSelectedWindow);
    if (w >= M::kWindowCount) {
        image.set(M::kSelectedWindow, 0);
        w = 0;
    }
    if (image.get(M::window(static_cast<int>(w)).enable) == 0) image.set(M::kSelectedWindow, 0);
}

// Step 3: a new canvas starts from a plain layout.
void adoptNewCanvas(ParamImage& image, uint32_t mode, uint32_t modeAsSet) {
    if (mode >= 2 && mode == modeAsSet) {
        const M::WindowRecord w0 = M::window(0);
        image.set(w0.x, 0);
        image.set(w0.y, 0);
        image.set(w0.width, image.get(M::kLedWidth));
        image.set(w0.height, image.get(M::kLedHeight));
        for (int w = 1; w < M::kWindowCount; ++w) image.set(M::window(w).enable, 0);
    }
    for (int w = 0; w < M::kWindowCount; ++w) {
        const uint32_t source = image.get(M::window(w).source);
        if (!(source & M::kSourceIsCrop)) continue;
        const int entry = source & 0xFF;
        const uint32_t input = entry < M::kCropEntries ? image.get(M::crop(entry).word0) & 0x0F : 0;
        image.set(M::window(w).source, input);
    }
    image.set(M::kSelectedWindow, 0);
}

// The whole apply is one edit of the image: the scaler sees it complete or not at all.
void applyImage(R& ram) {
    const ParamImage applied = ram.applied();
    ram.edit([&](ParamImage& image) {
        const uint32_t mode = image.get(M::kCurrentMode);
        const uint32_t modeAsSet = ram.currentModeAsSet();
        adoptChosenMode(ram, image, modeAsSet);
        checkSelectedWindow(image);
        if (LedSetup::canvasChanged(image, applied)) {
            adoptNewCanvas(image, mode, modeAsSet);
            // Before the scaler can see the new canvas: it waits for the
            // sending card to blank the screen first.
            LedSetup::requestIfRunning();
        }
        const uint32_t bits = (image.get(M::kSwitchEffect) * 4) & 0x0C;
        for (int w = 0; w < M::kWindowCount; ++w) {
            const M::Field low = M::window(w).flagsLow;
            image.set(low, (image.get(low) & 0xF3) | bits);
        }
    });
    ScalerRequest::raise(1);
}

}  // namespace

void message_deal::REG_mcu_flag(uint8_t mask) {
    R& ram = *R::pInstance();
    if (mask & 0x02) applyImage(ram);
    if (mask & 0x04) ScalerRequest::set(2);
    if (mask & 0x08 && ram.get(M::kOsdEnable) == 1) {
        // raise, not set: a full re-initialisation asked for by bit 2 stays pending.
        ScalerRequest::raise(1);
        g_osd_update = 1;
    }
}
