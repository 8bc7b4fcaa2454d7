#pragma once

namespace hal {

// A calendar reading of the board's clock: what the system date shows
// (local time, no zone), fields as people write them (month 1-12, day 1-31).
struct ClockTime {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The board's real-time clock as the application reads it. It is set by the
// shell commands "date" and "hwclock" (through the board's shell runner),
// never through this interface.
class RealTimeClock {
public:
    virtual ~RealTimeClock() = default;
    virtual ClockTime now() = 0;
};

}  // namespace hal
