/*
 * Keeps the simulated clock as a signed offset in seconds from the host's local wall time. The
 * offset is read from the offset file when the clock is built and rewritten on every set. Calendar
 * fields are turned into seconds and back with timegm and gmtime_r, which treat local wall time as
 * if it were UTC, so no zone or daylight shift enters the offset. Lines from the pipe go through
 * setFromText, which parses and checks them before calling set; a rejected line is reported on
 * stderr. now and set hold the mutex, and save runs under set's lock.
 */
#include "hal/sim/sim_clock.h"

#include <cstdio>
#include <ctime>
#include <fstream>

#include "hal/sim/line_pipe.h"

namespace hal::sim {
namespace {

// Calendar fields as a count of seconds, no time zone involved.
long long secondsOf(const ClockTime& t) {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    // timegm normalizes fields that are out of range, so 2023-04-31 comes back as May 1; parse
    // relies on this to spot impossible dates.
    return static_cast<long long>(timegm(&tm));
}

ClockTime timeOf(long long seconds) {
    std::time_t s = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&s, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// Host wall time counted the same way as secondsOf counts a set time, so their difference is a
// plain offset: host at 09:00:00, set to 09:30:00, gives an offset of 1800.
long long hostLocalSeconds() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return secondsOf(
        {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec});
}

}  // namespace

SimClock::SimClock(std::string stateDir) : stateDir_(std::move(stateDir)) {
    std::ifstream in(stateDir_ + "/" + kOffsetFile);
    long long stored = 0;
    // A missing or unreadable offset file leaves the offset at 0, which is the host's own local
    // time.
    if (in >> stored) offset_ = stored;
    pipe_ = std::make_unique<LinePipe>(stateDir_ + "/" + kPipeFile, [this](const std::string& l) {
        std::string why;
        if (!setFromText(l, &why))
            std::fprintf(stderr, "sim clock: %s: %s\n", LinePipe::printable(l).c_str(),
                         why.c_str());
    });
}

// The pipe goes first because its callback calls setFromText through this object.
SimClock::~SimClock() { pipe_.reset(); }

ClockTime SimClock::now() {
    std::lock_guard<std::mutex> lock(mutex_);
    return timeOf(hostLocalSeconds() + offset_);
}

void SimClock::set(const ClockTime& t) {
    std::lock_guard<std::mutex> lock(mutex_);
    offset_ = secondsOf(t) - hostLocalSeconds();
    save();
}

bool SimClock::parse(const std::string& text, ClockTime& t) {
    char tail = 0;
    // The trailing %c catches any leftover text: "2024-05-07 09:30:00x" makes seven matches and is
    // rejected, so exactly six are needed.
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%c", &t.year, &t.month, &t.day, &t.hour,
                    &t.minute, &t.second, &tail) != 6)
        return false;
    // Month and day get no range check here; the round trip below rejects month 13 or day 0,
    // because normalization changes them.
    if (t.year < 1970 || t.year > 2099 || t.hour > 23 || t.minute > 59 || t.second > 59 ||
        t.hour < 0 || t.minute < 0 || t.second < 0)
        return false;
    // A day past the month's end would roll over: no such date.
    const ClockTime back = timeOf(secondsOf(t));
    // For example, 2023-02-29 comes back as March 1, so the month no longer matches and the date
    // is refused.
    return back.month == t.month && back.day == t.day;
}

bool SimClock::setFromText(const std::string& text, std::string* why) {
    ClockTime t;
    if (!parse(text, t)) {
        if (why) *why = "not a date and time of the form 2024-05-07 09:30:00";
        return false;
    }
    set(t);
    return true;
}

void SimClock::save() {
    const std::string path = stateDir_ + "/" + kOffsetFile;
    const std::string temp = path + ".new";
    {
        // The offset is written to a ".new" file and renamed over the old one, so a failed write
        // leaves the previous offset whole; on a stream error the rename is skipped.
        std::ofstream out(temp, std::ios::trunc);
        out << offset_ << '\n';
        if (!out) return;
    }
    std::rename(temp.c_str(), path.c_str());
}

}  // namespace hal::sim
