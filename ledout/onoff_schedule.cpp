#include "ledout/onoff_schedule.h"

#include <algorithm>

namespace {

constexpr size_t kCountAt = 8;
constexpr size_t kEntriesAt = 9;

bool timeOfDay(const uint8_t* bcd, int* hour, int* minute) {
    return BoardTime::fromBcd(bcd[0], hour) && BoardTime::fromBcd(bcd[1], minute) && *hour <= 23 &&
           *minute <= 59;
}

}  // namespace

bool OnOffSchedule::check(const uint8_t* record, size_t size, QString* why) {
    if (size <= kCountAt) {
        if (why) *why = "the schedule has no entry count";
        return false;
    }
    const int count = std::min<int>(record[kCountAt], kMaxEntries);
    if (size < kEntriesAt + 4u * static_cast<size_t>(count)) {
        if (why) *why = QString("the schedule is too short for %1 entries").arg(count);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = record + kEntriesAt + 4 * i;
        int h, m;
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
    clear();
    armedDay_ = -1;
    count_ = std::min<int>(record[kCountAt], kMaxEntries);
    for (int i = 0; i < count_; ++i) {
        const uint8_t* e = record + kEntriesAt + 4 * i;
        int v[4];
        for (int k = 0; k < 4; ++k) BoardTime::fromBcd(e[k], &v[k]);
        Entry& entry = entries_[i];
        entry.onHour = static_cast<uint8_t>(v[0]);
        entry.onMinute = static_cast<uint8_t>(v[1]);
        entry.offHour = static_cast<uint8_t>(v[2]);
        entry.offMinute = static_cast<uint8_t>(v[3]);
        entry.onArmed = entry.offArmed = true;
    }
    return true;
}

void OnOffSchedule::clear() {
    for (Entry& e : entries_) e = Entry();
    count_ = 0;
}

// The day is looked at first: an entry at 00:00 then fires once on its new
// day, not once before and once after the re-arming.
void OnOffSchedule::run(const TimeRealType& now, const std::function<void(int)>& screen) {
    if (armedDay_ < 0) armedDay_ = now.day;  // just loaded: armed already
    if (now.day != armedDay_) {
        for (int i = 0; i < count_; ++i) entries_[i].onArmed = entries_[i].offArmed = true;
        armedDay_ = now.day;
    }
    for (int i = 0; i < count_; ++i) {
        Entry& e = entries_[i];
        if (e.onArmed && e.onHour == now.hour && e.onMinute == now.minute) {
            screen(1);
            e.onArmed = false;
        }
    }
    for (int i = 0; i < count_; ++i) {
        Entry& e = entries_[i];
        if (e.offArmed && e.offHour == now.hour && e.offMinute == now.minute) {
            screen(0);
            e.offArmed = false;
        }
    }
}
