#include "core/app_tick.h"

#include "core/global.h"
#include "core/log_msg.h"
#include "core/utils.h"

namespace {
AppTick::Hooks hooks;
}

void AppTick::setHooks(Hooks h) { hooks = std::move(h); }

void AppTick::onTick() {
    ++G_timeTicks;
    if (g_update_flag && hooks.updatePage) hooks.updatePage();
    if (g_tip_flag && hooks.tipTimeout) hooks.tipTimeout();
    if (g_app_reset_flag && Utils::getTimeSpace(G_reboot_tickTicks) >= kRebootDelayTicks) {
        // Issue it once: where the board does not go down (simulated), the
        // request must not repeat every tick.
        g_app_reset_flag = 0;
        writeLogMsg(3, "reboot");
        Utils::system_mutex("reboot");
    }
    if (Utils::getTimeSpace(G_factoryage_ticks) >= kAgeingIntervalTicks) {
        G_factoryage_ticks = G_timeTicks.load();
        if (hooks.ageing) hooks.ageing();
    }
}
