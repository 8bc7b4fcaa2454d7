#pragma once
#include <cstdint>

// Operating time in minutes, kept in the sending card's flash so that it
// survives power cycles. Each 2-minute step clears two more bits of a step
// byte, so a 48-hour record group needs no erase; two copies of the groups
// guard against a power cut in the middle of a write.
struct ClockRecord {
    uint8_t minute_parity = 0;
    uint8_t mark = 0;
    uint8_t seq_sector = 0;
    uint8_t group = 0xFF;  // current group index 0..7; 0xFF none yet
    uint8_t marker = 0xFF;
    uint8_t group_state = 1;  // 1: no group open yet
    uint8_t running = 0;
    uint8_t start[7] = {};  // BCD: year, century, month, day, hour, minute, second
    uint32_t steps = 0;
    uint32_t sequence = 0;
    uint32_t addr_a = 0;
    uint32_t addr_b = 0;
    uint32_t seq_addr = 0;
    uint32_t last_step_at = 0;
    uint32_t tick = 0;
    uint32_t minutes = 0;
    uint32_t minutes2 = 0;
    uint32_t accumulated = 0;  // minutes of closed groups and earlier runs
};
// The manager thread's working copy; other threads read clock_record_run::snapshot().
extern ClockRecord g_clock_record;

class clock_record_run {
public:
    // Window addresses (flash device 0 of the flash commands).
    static constexpr uint32_t kWindowShift = 0x14C000;
    static constexpr uint32_t kSignature = 0x480000;
    static constexpr uint32_t kCopyA = 0x481000;
    static constexpr uint32_t kCopyB = 0x482000;
    static constexpr uint32_t kSequence = 0x483000;
    static constexpr uint32_t kGroupSize = 512;
    static constexpr uint32_t kStepBytes = 360;
    static constexpr uint32_t kStepsPerGroup = 4 * kStepBytes;
    static constexpr uint32_t kMinuteTicks = 6001;
    static constexpr uint32_t kEntries = 15616;

    static clock_record_run& instance();
    void clock_record_init();
    void clock_record_deal();
    // The date was set: mark the current (or next) group.
    void dealwith_record_timing();
    // Minutes counted over all runs, this one included.
    uint32_t totalMinutes() const;
    // The record as the manager thread last left it, whole, for other threads.
    static ClockRecord snapshot();

    static int ExFlash_RD(uint32_t address, uint8_t* out, uint32_t len);
    static int ExFlash_WR(uint32_t address, const uint8_t* data, uint32_t len);
    static int ExFlash_Erase_Format(uint32_t sector);

private:
    void minuteStep();
    static void publish();
    void check_record_sec();
    bool get_last_record_info();
    void new_record_group_init(bool withPrefix);
    void writeBoth(uint32_t offset, const uint8_t* data, uint32_t len);
    void nextSequence();
    void readClock(uint8_t* bcd);
    uint32_t entryAddress(uint32_t n) const;
};
