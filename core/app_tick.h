#pragma once
#include <functional>

// The 10 ms user-interface tick: advances G_timeTicks and runs the time-outs
// that hang on it (update page, pop-up tip, pending reboot, ageing log).
namespace AppTick {
constexpr unsigned kRebootDelayTicks = 300;
constexpr unsigned kAgeingIntervalTicks = 18000;

struct Hooks {
    std::function<void()> updatePage;  // while g_update_flag is set
    std::function<void()> tipTimeout;  // while g_tip_flag is set
    std::function<void()> ageing;      // every 180 s
};
void setHooks(Hooks hooks);
void onTick();
}  // namespace AppTick
