#pragma once
#include <memory>
#include <mutex>
#include <string>

#include "hal/real_time_clock.h"

namespace hal::sim {

class LinePipe;

// The simulated board's real-time clock: it runs with the host's time at an
// offset of its own, kept in "<stateDir>/rtc" (seconds, one line) so that it
// survives a restart as a battery-backed clock does. Set by the shell's
// "date" command, by the back door below and by lines written into the named
// pipe "<stateDir>/clock" ("2024-05-07 09:30:00", the form "date" takes).
class SimClock : public RealTimeClock {
public:
    static constexpr const char* kPipeFile = "clock";
    static constexpr const char* kOffsetFile = "rtc";

    explicit SimClock(std::string stateDir);
    ~SimClock() override;
    ClockTime now() override;

    // --- back door ---
    void set(const ClockTime& t);
    // "Y-M-D h:m:s" (numbers with or without leading zeros); false, with the
    // reason in `why`, when it is no valid date and time.
    bool setFromText(const std::string& text, std::string* why = nullptr);
    static bool parse(const std::string& text, ClockTime& out);

private:
    void save();
    std::string stateDir_;
    std::mutex mutex_;
    long long offset_ = 0;  // seconds ahead of the host's local time
    std::unique_ptr<LinePipe> pipe_;
};

}  // namespace hal::sim
