/*
 * Implements the factory resets: inside writeForScaler, image bytes are overwritten from the
 * default parameter table, either the whole persistent span or all of it except the EDID span. A
 * persisted copy taken beforehand shows whether the splice mode or the LED size changed. Only the
 * full reset also stores the factory network settings.
 */
#include "ui/factory_reset.h"

#include <algorithm>

#include "core/config_engine.h"
#include "core/factory_table.h"
#include "core/global.h"
#include "core/kelrampara.h"
#include "core/net_identity.h"
#include "core/param_image.h"
#include "protocol/led_setup.h"
#include "ui/scaler_write.h"

namespace FactoryReset {
namespace {
namespace M = ImageMap;

// Image offsets [from, to) take their factory bytes.
void restore(ParamImage& image, int from, int to) {
    // The table starts at ParamFile::kImageOffset, so an image offset maps to the table index
    // offset minus kImageOffset.
    const auto& table = ConfigEngine::default_para_ramlist;
    std::copy(table.begin() + (from - ParamFile::kImageOffset),
              table.begin() + (to - ParamFile::kImageOffset), image.data() + from);
}

// The EDID timings and what follows them up to the LED screen words.
constexpr int kEdidStart = M::kModePartStart;
constexpr int kEdidEnd = M::kSpliceMode.offset;

bool storeFactoryNetwork() {
    // A box already on the factory address stores nothing and counts as success.
    if (NetIdentity::ip() == kAddress) return true;
    const auto ip = NetIdentity::addressBytes(kAddress);
    const auto mask = NetIdentity::addressBytes(kMask);
    const auto gateway = NetIdentity::addressBytes(kGateway);
    return NetIdentity::storeSettings(ip.data(), mask.data(), gateway.data(), 0);
}
}  // namespace

bool run(Keep keep) {
    // The other resets leave the network alone and always report success.
    const bool stored = keep == Keep::Nothing ? storeFactoryNetwork() : true;
    KelRamPara* ram = KelRamPara::pInstance();
    // Taken before the write so the comparison below sees the old values.
    const ParamImage shadow = ram->persisted();
    writeForScaler([&](ParamImage& image) {
        if (keep == Keep::NetworkAndEdid) {
            restore(image, M::kPersistStart, kEdidStart);
            restore(image, kEdidEnd, M::kSize);
        } else {
            restore(image, M::kPersistStart, M::kSize);
        }
        bool canvasMoved = false;
        for (M::Field f : {M::kSpliceMode, M::kLedWidth, M::kLedHeight})
            canvasMoved |= image.differs(shadow, f);
        // A changed canvas is handed to LED setup, and the selected window goes back to 0.
        if (canvasMoved) {
            LedSetup::requestIfRunning();
            image.set(M::kSelectedWindow, 0);
        }
    });
    // Read after the write, so the panel shows whatever language the reset left.
    g_language = static_cast<uint8_t>(ram->get(M::kLanguage));
    return stored;
}
}  // namespace FactoryReset
