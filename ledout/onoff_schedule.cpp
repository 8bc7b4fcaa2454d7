/*
 * Parses the BCD schedule record into at most four entries and turns clock readings into show or
 * blank calls. Readings become minute numbers (Julian day times 1440 plus minute of day) so that
 * readings on different days compare. run gathers each on and off time whose latest occurrence
 * lies in the window since the previous look, sorts them, and calls the callback in that order.
 * stateAt uses the same occurrence rule to report which time is latest. load replaces the entries
 * only after check passes.
 */
#include "ledout/onoff_schedule.h"

#include <QDate>
#include <algorithm>
#include <vector>

namespace {

constexpr size_t kCountAt = 8;
constexpr size_t kEntriesAt = 9;
constexpr int64_t kMinutesADay = 24 * 60;

bool timeOfDay(const uint8_t* bcd, int* hour, int* minute) {
    // The minute is converted only if the hour was valid; the range tests apply to the converted
    // values.
    return BoardTime::fromBcd(bcd[0], hour) && BoardTime::fromBcd(bcd[1], minute) && *hour <= 23 &&
           *minute <= 59;
}

// Minutes since a fixed day, so that looks on different days compare.
int64_t minuteNumber(const TimeRealType& t) {
    const QDate date(t.year, t.month, t.day);
    // An invalid date counts as day 0, so its minute number falls below any valid date's and run
    // treats it as the clock set back.
    const int64_t day = date.isValid() ? date.toJulianDay() : 0;
    return day * kMinutesADay + t.hour * 60 + t.minute;
}

// One on or off time of the day, in the order a look fires a minute's times.
struct Event {
    int64_t at;  // minute number
    int status;  // 1 show, 0 blank
    int entry;
    bool operator<(const Event& o) const {
        if (at != o.at) return at < o.at;
        // At the same minute an on time sorts before an off time, so the off time fires last; the
        // entry index breaks the remaining ties.
        if (status != o.status) return status > o.status;  // on times first
        return entry < o.entry;
    }
};

// The latest minute number at or before `now` that falls on `minuteOfDay`.
int64_t latestAtOrBefore(int64_t now, int minuteOfDay) {
    // Example: at 10:00 (600) a 9:00 time (540) gives back 60, today. An 11:00 time (660) gives
    // (600 - 660 + 1440) % 1440 = 1380, which is yesterday's 11:00. Adding a day keeps the left
    // operand non-negative.
    const int64_t back = ((now % kMinutesADay) - minuteOfDay + kMinutesADay) % kMinutesADay;
    return now - back;
}

}  // namespace

bool OnOffSchedule::check(const uint8_t* record, size_t size, QString* why) {
    if (size <= kCountAt) {
        if (why) *why = "the schedule has no entry count";
        return false;
    }
    // A count of 7 is taken as 4, which needs 9 + 16 = 25 bytes.
    const int count = std::min<int>(record[kCountAt], kMaxEntries);
    if (size < kEntriesAt + 4u * static_cast<size_t>(count)) {
        if (why) *why = QString("the schedule is too short for %1 entries").arg(count);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = record + kEntriesAt + 4 * i;
        int h, m;
        // Both the on and off pairs of each entry must pass; h and m are only scratch values.
        if (!timeOfDay(e, &h, &m) || !timeOfDay(e + 2, &h, &m)) {
            if (why)
                *why = QString("entry %1 holds %2 %3 %4 %5, not BCD times of day")
                           .arg(i + 1)
                           .arg(e[0], 2, 16, QChar('0'))
                           .arg(e[1], 2, 16, QChar('0'))
                           .arg(e[2], 2, 16, QChar('0'))
                           .arg(e[3], 2, 16, QChar('0'));
            return false;
        }
    }
    return true;
}

bool OnOffSchedule::load(const uint8_t* record, size_t size, QString* why) {
    if (!check(record, size, why)) return false;
    // A failed check returns before this point, so a refused record leaves the schedule as it was.
    // lastLook_ is not reset here.
    clear();
    count_ = std::min<int>(record[kCountAt], kMaxEntries);
    for (int i = 0; i < count_; ++i) {
        const uint8_t* e = record + kEntriesAt + 4 * i;
        int v[4];
        // Results are not tested again because check has just accepted every byte.
        for (int k = 0; k < 4; ++k) BoardTime::fromBcd(e[k], &v[k]);
        Entry& entry = entries_[i];
        entry.onHour = static_cast<uint8_t>(v[0]);
        entry.onMinute = static_cast<uint8_t>(v[1]);
        entry.offHour = static_cast<uint8_t>(v[2]);
        entry.offMinute = static_cast<uint8_t>(v[3]);
    }
    return true;
}

void OnOffSchedule::clear() {
    for (Entry& e : entries_) e = Entry();
    count_ = 0;
}

void OnOffSchedule::run(const TimeRealType& now, const std::function<void(int)>& screen) {
    const int64_t minute = minuteNumber(now);
    // On the first look or after the clock goes back, the window is this minute only.
    if (lastLook_ < 0 || minute < lastLook_) lastLook_ = minute - 1;
    // More than a day passed: each time fires once, the last day's order.
    const int64_t from = std::max(lastLook_ + 1, minute - kMinutesADay + 1);
    lastLook_ = minute;
    // A second look in the same minute gives from = minute + 1, so nothing fires twice.
    if (from > minute) return;
    std::vector<Event> due;
    auto consider = [&](int hour, int min, int status, int entry) {
        // Only the latest occurrence is taken; the window is at most a day long, so each time adds
        // at most one event.
        const int64_t at = latestAtOrBefore(minute, hour * 60 + min);
        if (at >= from) due.push_back({at, status, entry});
    };
    for (int i = 0; i < count_; ++i) {
        consider(entries_[i].onHour, entries_[i].onMinute, 1, i);
        consider(entries_[i].offHour, entries_[i].offMinute, 0, i);
    }
    std::sort(due.begin(), due.end());
    // The last call in sorted order leaves the screen as the latest time says.
    for (const Event& e : due) screen(e.status);
}

OnOffSchedule::Says OnOffSchedule::stateAt(const TimeRealType& now) const {
    const int64_t minute = minuteNumber(now);
    bool any = false;
    Event latest{0, 0, 0};
    for (int i = 0; i < count_; ++i) {
        const Event on{latestAtOrBefore(minute, entries_[i].onHour * 60 + entries_[i].onMinute), 1,
                       i};
        const Event off{latestAtOrBefore(minute, entries_[i].offHour * 60 + entries_[i].offMinute),
                        0, i};
        for (const Event& e : {on, off}) {
            // Uses the same order as run: at equal minutes the off time counts as later, so
            // stateAt reports Blanked, matching run's final call.
            if (!any || latest < e) latest = e;
            any = true;
        }
    }
    // A schedule with no entries says Nothing.
    if (!any) return Says::Nothing;
    return latest.status ? Says::Shown : Says::Blanked;
}
