#pragma once
#include <cstdint>
#include <functional>

// The duties that hang on time in the GUI thread: the update page's timing
// while g_update_flag is set, the notice's time-out while g_tip_flag is set,
// the reboot 3 s after it was asked for, the ageing sample every 180 s and
// the end of a file transfer gone silent.
// Each runs from a timer armed when it is needed, so nothing wakes the
// process while none is due. Times are in G_timeTicks.
namespace TimedDuties {
constexpr uint32_t kRebootDelayTicks = 300;
constexpr uint32_t kAgeingIntervalTicks = 18000;

// What the pages run; set and run in the GUI thread.
void setUpdatePage(std::function<void()> step);  // every tick while g_update_flag is set
void setTipTimeout(std::function<void()> step);  // every tick while g_tip_flag is set
void setAgeing(std::function<void()> sample);    // every 180 s
// Ends a file transfer gone silent; returns the ticks until it must look
// again, 0 when no transfer is going on.
void setTransferWatch(std::function<uint32_t()> watch);

// In the GUI thread, once: from here on the timers live in this thread;
// whatever was asked for before is armed now.
void start();

// From any thread, right after setting the flag: arms its duty.
void armUpdatePage();
void armTip();
void armTransferWatch();  // a transfer started
// From any thread: reboot 3 s from now (G_reboot_tickTicks, g_app_reset_flag).
void requestReboot();

// Runs the reboot and the ageing sample when due and arms the timers for
// what is left. The timers call it; from another thread it is posted to the
// GUI thread. A test may call it after moving a held clock.
void runDue();
}  // namespace TimedDuties
