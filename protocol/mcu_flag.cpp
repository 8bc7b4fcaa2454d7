#include <algorithm>

#include "core/global.h"
#include "core/kelrampara.h"
#include "core/scaler_request.h"
#include "protocol/led_setup.h"
#include "protocol/message_deal.h"

namespace {

constexpr int kCanvasWidth = 1376 + 2;
constexpr int kCanvasHeight = 1376 + 4;
constexpr int kWindowSource = 8;
constexpr int kWindowX = 10, kWindowY = 12, kWindowW = 14, kWindowH = 16;
constexpr int kWindowFlags = 18;

using R = KelRamPara;

// Step 1: a newly chosen user mode brings its layout into the image.
void adoptChosenMode(R& ram, uint16_t mode, uint16_t shadowMode) {
    if (mode != shadowMode) {
        if (mode != 0 && ram.KelUserModeSaved(mode - 1)) {
            std::copy_n(ram.ram_user_mode[mode - 1] + 2, R::kModePartLength,
                        ram.ram_para + R::kModePartStart);
            ram.setWord(R::kModeSaveRequest, 0);
        }
    } else {
        ram.setWord(R::kCurrentMode, 0);
    }
}

// Step 2: the selected window must exist and be shown.
void checkSelectedWindow(R& ram) {
    uint16_t w = ram.word(R::kSelectedWindow);
    if (w > 5) {
        ram.setWord(R::kSelectedWindow, 0);
        w = 0;
    }
    if (ram.word(R::windowOffset(w)) == 0) ram.setWord(R::kSelectedWindow, 0);
}

// Step 3: a new canvas starts from a plain layout.
void adoptNewCanvas(R& ram, uint16_t mode, uint16_t shadowMode) {
    if (mode >= 2 && mode == shadowMode) {
        int w0 = R::windowOffset(0);
        ram.setWord(w0 + kWindowX, 0);
        ram.setWord(w0 + kWindowY, 0);
        ram.setWord(w0 + kWindowW, ram.word(kCanvasWidth));
        ram.setWord(w0 + kWindowH, ram.word(kCanvasHeight));
        for (int w = 1; w < R::kWindowCount; ++w) ram.setWord(R::windowOffset(w), 0);
    }
    for (int w = 0; w < R::kWindowCount; ++w) {
        int at = R::windowOffset(w) + kWindowSource;
        uint16_t source = ram.word(at);
        if (!(source & 0x8000)) continue;
        int entry = source & 0xFF;
        uint16_t input = entry < R::kCropEntries ? ram.word(R::kCropTable + 10 * entry) & 0x0F : 0;
        ram.setWord(at, input);
    }
    LedSetup::requestIfRunning();
    ram.setWord(R::kSelectedWindow, 0);
}

void applyImage(R& ram) {
    uint16_t mode = ram.word(R::kCurrentMode);
    uint16_t shadowMode = ram.shadowWord(R::kCurrentMode);
    adoptChosenMode(ram, mode, shadowMode);
    checkSelectedWindow(ram);
    if (LedSetup::canvasChanged(ram)) adoptNewCanvas(ram, mode, shadowMode);
    uint8_t bits = static_cast<uint8_t>(ram.word(R::kWindowFlagBits) * 4);
    for (int w = 0; w < R::kWindowCount; ++w) {
        uint8_t& low = ram.ram_para[R::windowOffset(w) + kWindowFlags];
        low = static_cast<uint8_t>((low & 0xF3) | bits);
    }
    ScalerRequest::raise(1);
}

}  // namespace

void message_deal::REG_mcu_flag(uint8_t mask) {
    R& ram = *R::pInstance();
    if (mask & 0x02) ScalerRequest::locked([&] { applyImage(ram); });
    if (mask & 0x04) ScalerRequest::set(2);
    if (mask & 0x08 && ram.word(R::kCustomMenu) == 1) {
        // raise, not set: a full re-initialisation asked for by bit 2 stays pending.
        ScalerRequest::raise(1);
        g_osd_update = 1;
    }
}
