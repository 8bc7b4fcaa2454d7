#pragma once
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "ledout/board_time.h"

// Up to four daily times at which the LED screen is shown and blanked. Each
// time fires once a day. The times are looked at whenever the manager gets
// round to it: a look fires every time passed since the previous look, in
// the order they came, so a busy manager (a PC tool talking, a card job)
// never skips one and the screen ends as the latest time says.
class OnOffSchedule {
public:
    static constexpr int kMaxEntries = 4;
    struct Entry {
        uint8_t onHour = 0, onMinute = 0, offHour = 0, offMinute = 0;
    };
    enum class Says { Nothing, Shown, Blanked };

    // Takes the entries of a schedule command (mailbox layout: count at byte
    // 8, then on-hour, on-minute, off-hour, off-minute in BCD per entry; a
    // count above 4 counts as 4) from `record` of `size` bytes. false, with
    // the reason in `why` and the schedule unchanged, when the record is too
    // short for its entries or a time is not a BCD time of day.
    static bool check(const uint8_t* record, size_t size, QString* why);
    // A schedule taken fires nothing that passed before it came: the last
    // look is kept.
    bool load(const uint8_t* record, size_t size, QString* why = nullptr);
    void clear();

    // One look at the clock: `screen(1)` shows, `screen(0)` blanks, once for
    // every time passed since the last look (at most a day back; within a
    // minute, the on times before the off times). The first look fires the
    // times of its own minute. A clock set back fires nothing until it
    // passes a time again.
    void run(const TimeRealType& now, const std::function<void(int status)>& screen);
    // What the latest time at or before `now` says (a day back at most).
    Says stateAt(const TimeRealType& now) const;

    int count() const { return count_; }
    const Entry& entry(int i) const { return entries_[i]; }

private:
    Entry entries_[kMaxEntries];
    int count_ = 0;
    int64_t lastLook_ = -1;  // minute number of the last look; -1 before the first
};
