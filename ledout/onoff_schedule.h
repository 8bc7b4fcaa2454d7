#pragma once
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "ledout/board_time.h"

// Up to four daily times at which the LED screen is shown and blanked. Each
// time fires once a day: it is disarmed when it fires and armed again when
// the day changes.
class OnOffSchedule {
public:
    static constexpr int kMaxEntries = 4;
    struct Entry {
        uint8_t onHour = 0, onMinute = 0, offHour = 0, offMinute = 0;
        bool onArmed = false, offArmed = false;
    };

    // Takes the entries of a schedule command (mailbox layout: count at byte
    // 8, then on-hour, on-minute, off-hour, off-minute in BCD per entry; a
    // count above 4 counts as 4) from `record` of `size` bytes. false, with
    // the reason in `why` and the schedule unchanged, when the record is too
    // short for its entries or a time is not a BCD time of day.
    static bool check(const uint8_t* record, size_t size, QString* why);
    bool load(const uint8_t* record, size_t size, QString* why = nullptr);
    void clear();

    // One look at the clock: `screen(1)` shows, `screen(0)` blanks.
    void run(const TimeRealType& now, const std::function<void(int status)>& screen);

    int count() const { return count_; }
    const Entry& entry(int i) const { return entries_[i]; }

private:
    Entry entries_[kMaxEntries];
    int count_ = 0;
    int armedDay_ = -1;  // day of month of the last re-arming
};
