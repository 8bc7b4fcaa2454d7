/*
 * Restores parts of the parameter image to factory bytes by mask: bit 0 everything from the
 * persisted start except the EDID span, bit 1 the EDID span, bit 4 the picture settings. Each edit
 * is followed by raising scaler request 1.
 */
#include <algorithm>

#include "core/config_engine.h"
#include "core/factory_table.h"
#include "core/kelrampara.h"
#include "core/scaler_request.h"
#include "protocol/led_setup.h"
#include "protocol/message_deal.h"

namespace {

namespace M = ImageMap;

// Image offsets [from, to] take their factory bytes.
void restore(ParamImage& image, int from, int to) {
    // The table begins at image offset kImageOffset, so image offset from is table index from -
    // kImageOffset, and to is inclusive.
    const auto& table = ConfigEngine::default_para_ramlist;
    std::copy(table.begin() + (from - ParamFile::kImageOffset),
              table.begin() + (to + 1 - ParamFile::kImageOffset), image.data() + from);
}

// The EDID timings and what follows them up to the LED screen words.
constexpr int kEdidStart = M::kModePartStart;
// The EDID span ends on the byte before the splice-mode field.
constexpr int kEdidEnd = M::kSpliceMode.offset - 1;
constexpr int kPictureStart = M::kBrightness.offset;
// The last byte of the blue colour-temperature field.
constexpr int kPictureEnd = M::kColourTempBlue.offset + M::kColourTempBlue.width - 1;

}  // namespace

void message_deal::RegUpdate10(uint8_t mask) {
    KelRamPara& ram = *KelRamPara::pInstance();
    if (mask & 0x01) {
        // The image as applied before the edit, compared afterwards to tell whether the LED setup
        // must be requested again.
        const ParamImage applied = ram.applied();
        ram.edit([&](ParamImage& image) {
            restore(image, ParamFile::kPersistStart, kEdidStart - 1);
            restore(image, kEdidEnd + 1, KelRamPara::kImageSize - 1);
            if (LedSetup::canvasChanged(image, applied)) LedSetup::requestIfRunning();
            // Set after restoring, so it overrides whatever the factory table holds there.
            image.set(M::kSelectedWindow, 0);
        });
        ScalerRequest::raise(1);
    }
    if (mask & 0x02) {
        ram.edit([&](ParamImage& image) { restore(image, kEdidStart, kEdidEnd); });
        ScalerRequest::raise(1);
    }
    if (mask & 0x10) {
        ram.edit([&](ParamImage& image) { restore(image, kPictureStart, kPictureEnd); });
        ScalerRequest::raise(1);
    }
}
