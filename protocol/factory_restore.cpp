#include <algorithm>

#include "core/config_engine.h"
#include "core/factory_table.h"
#include "core/kelrampara.h"
#include "core/scaler_request.h"
#include "protocol/led_setup.h"
#include "protocol/message_deal.h"

namespace {

// Image offsets [from, to] take their factory bytes.
void restore(KelRamPara& ram, int from, int to) {
    const auto& table = ConfigEngine::default_para_ramlist;
    std::copy(table.begin() + (from - ParamFile::kImageOffset),
              table.begin() + (to + 1 - ParamFile::kImageOffset), ram.ram_para + from);
}

constexpr int kEdidStart = 896;
constexpr int kEdidEnd = 1375;  // the EDID timings and what follows up to here
constexpr int kPictureStart = 2176;
constexpr int kPictureEnd = 2191;

}  // namespace

void message_deal::RegUpdate10(uint8_t mask) {
    KelRamPara& ram = *KelRamPara::pInstance();
    if (mask & 0x01) {
        restore(ram, ParamFile::kPersistStart, kEdidStart - 1);
        restore(ram, kEdidEnd + 1, KelRamPara::kImageSize - 1);
        if (LedSetup::canvasChanged(ram)) LedSetup::requestIfRunning();
        ram.setWord(KelRamPara::kSelectedWindow, 0);
        ScalerRequest::raise(1);
    }
    if (mask & 0x02) {
        restore(ram, kEdidStart, kEdidEnd);
        ScalerRequest::raise(1);
    }
    if (mask & 0x10) {
        restore(ram, kPictureStart, kPictureEnd);
        ScalerRequest::raise(1);
    }
}
