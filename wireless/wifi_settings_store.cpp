/*
 * Limits writes of the access point settings to one per interval: take writes at once, keeps the
 * settings as waiting, or finds them unchanged, and the WiFi thread's writeDue later writes what
 * is waiting. A single mutex covers all the state.
 */
#include "wireless/wifi_settings_store.h"

#include "core/global.h"
#include "core/log_msg.h"
#include "core/utils.h"

WifiSettings WifiSettingsStore::current() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_ ? *waiting_ : WifiSettings::stored();
}

WifiSettingsStore::Result WifiSettingsStore::take(const WifiSettings& settings) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (settings == (waiting_ ? *waiting_ : WifiSettings::stored())) return Result::Unchanged;
    if (written_ && Utils::getTimeSpace(writtenAt_) < kIntervalTicks) {
        // A newer take replaces any settings already waiting, so only the last of a burst gets
        // written.
        waiting_ = settings;
        return Result::Later;
    }
    return write(settings);
}

uint32_t WifiSettingsStore::writeDue() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!waiting_) return 0;
    const uint32_t since = Utils::getTimeSpace(writtenAt_);
    // Written at tick 1000 and checked at tick 1040, since is 40, so 60 ticks remain.
    if (since < kIntervalTicks) return kIntervalTicks - since;
    const WifiSettings settings = *waiting_;
    if (write(settings) != Result::Written)
        writeLogMsg(1, "wifi: the access point settings that waited could not be written");
    return 0;
}

WifiSettingsStore::Result WifiSettingsStore::write(const WifiSettings& settings) {
    waiting_.reset();
    written_ = true;
    // The time is recorded before the writer runs, so a failed write also starts the interval.
    writtenAt_ = G_timeTicks.load();
    return writer_(settings);
}
