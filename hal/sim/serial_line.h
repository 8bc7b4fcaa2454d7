#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace hal::sim {

// What the application did to a simulated serial line, in order: the RTS
// level, the bytes written, the drains and the settings. Tests read it to
// see that the RS-485 driver is turned round around every transmission.
class SerialLineLog {
public:
    enum class Kind { RtsHigh, RtsLow, Write, Drain, Speed, Format };
    struct Event {
        Kind kind;
        int64_t value = 0;  // bytes written, or bit/s
        std::vector<uint8_t> bytes;
    };

    void add(Event event) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(event));
    }
    std::vector<Event> events() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

}  // namespace hal::sim
