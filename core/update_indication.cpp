/*
 * Sets or clears g_update_flag with an atomic exchange, so only a real change is logged and heard;
 * repeated start or end calls do nothing.
 */
#include "core/update_indication.h"

#include <mutex>

#include "core/global.h"
#include "core/log_msg.h"
#include "core/timed_duties.h"

namespace {
std::mutex listenerMutex;
UpdateIndication::Listener& listener() {
    static UpdateIndication::Listener l;
    return l;
}

// The listener runs while listenerMutex is held, so it must not call setListener, which would
// block on the same mutex.
void notify(bool updating) {
    std::lock_guard<std::mutex> lock(listenerMutex);
    if (listener()) listener()(updating);
}
}  // namespace

void UpdateIndication::setListener(Listener l) {
    std::lock_guard<std::mutex> lock(listenerMutex);
    listener() = std::move(l);
}

void UpdateIndication::start() {
    if (g_update_flag.exchange(1) != 0) return;
    writeLogMsg(3, "update indication on");
    TimedDuties::armUpdatePage();
    notify(true);
}

void UpdateIndication::end() {
    if (g_update_flag.exchange(0) != 1) return;
    writeLogMsg(3, "update indication off");
    notify(false);
}
