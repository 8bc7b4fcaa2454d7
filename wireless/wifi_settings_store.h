#pragma once
#include <QString>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "wireless/wifi_files.h"

// The access point's settings as the AT commands change them. They are
// written (the settings file, the daemons' files, a restart of the access
// point) at once, but not more than once a second: a burst of commands
// keeps its last settings until that second is over, so it costs the flash
// one write a second instead of one per command. Settings that are already
// what they are about to be write nothing.
class WifiSettingsStore {
public:
    static constexpr uint32_t kIntervalTicks = 100;
    enum class Result { Written, Unchanged, Later, StoreFailed, FileFailed };
    // Stores the settings and writes the files; StoreFailed or FileFailed
    // (logged) when a step fails, else Written.
    using Writer = std::function<Result(const WifiSettings&)>;

    explicit WifiSettingsStore(Writer writer) : writer_(std::move(writer)) {}

    // The settings as they are about to be: those waiting, else the stored ones.
    WifiSettings current() const;
    // Takes new settings: written now, kept for later, or nothing to do.
    Result take(const WifiSettings& settings);
    // Writes what waits once its second is over (the WiFi thread). Ticks
    // until it is due, 0 when nothing waits.
    uint32_t writeDue();

private:
    Result write(const WifiSettings& settings);  // lock held

    Writer writer_;
    mutable std::mutex mutex_;
    std::optional<WifiSettings> waiting_;
    bool written_ = false;  // once written, the next write waits its second
    uint32_t writtenAt_ = 0;
};
