#pragma once
#include <functional>

// Firmware-update indication, driven by local registers 9 and 10 and by the
// upgrades: the panel shows its update state while g_update_flag is set, and
// the update page's timing runs meanwhile. The listener hears only the
// transitions and is called in the caller's thread.
namespace UpdateIndication {
using Listener = std::function<void(bool updating)>;
void setListener(Listener listener);
void start();
void end();
}  // namespace UpdateIndication
