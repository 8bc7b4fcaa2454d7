/*
 * Counts operating minutes and keeps them in flash through the FPGA driver's flash commands.
 * clock_record_init checks the signature sector and reconciles the two group copies. It then
 * resumes from the last used group, or erases the record sectors and starts from zero.
 * clock_record_deal, called repeatedly, runs minuteStep once a minute's worth of ticks has passed.
 * minuteStep waits 30 minutes before opening a group, then writes one step every two minutes. When
 * a group is full, it is closed in the sequence area and the next group is opened. Each change is
 * copied for snapshot().
 */
#include "ledout/clock_record_run.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "core/global.h"
#include "core/log_msg.h"
#include "core/utils.h"
#include "ledout/board_time.h"
#include "ledout/fpga_manage.h"

ClockRecord g_clock_record;

namespace {
constexpr uint8_t kSig[3] = {0xAA, 0x5A, 0xA5};
// Step s writes kMarks[s % 4] into byte 48 + s/4 of its group; a byte reading 0x55 has all four of
// its steps done.
constexpr uint8_t kMarks[4] = {0xFD, 0xF5, 0xD5, 0x55};
constexpr uint32_t kSectorBytes = 4096;

// What other threads see of the record: a copy taken after each change, so
// a reader never waits for the flash and never sees half a step.
std::mutex publishedMutex;
ClockRecord published;

// Two-digit BCD for 0..99; 59 becomes 0x59.
uint8_t bcd(int v) { return static_cast<uint8_t>(((v / 10) << 4) | (v % 10)); }
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t le32(const uint8_t* p) {
    return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
int zeroBits(const std::vector<uint8_t>& v) {
    int n = 0;
    for (uint8_t b : v) n += 8 - __builtin_popcount(b);
    return n;
}
// Minutes shown by a group's step bytes.
uint32_t stepMinutes(const uint8_t* steps) {
    uint32_t m = 0;
    for (uint32_t i = 0; i < clock_record_run::kStepBytes; ++i) {
        // Each full 0x55 byte counts four two-minute steps. The first byte that is not full adds
        // 2, 4 or 6 minutes (nothing for 0xFF) and ends the count; for example, 55 55 D5 FF gives
        // 22.
        if (steps[i] == 0x55) {
            m += 8;
            continue;
        }
        if (steps[i] == 0xFD) m += 2;
        if (steps[i] == 0xF5) m += 4;
        if (steps[i] == 0xD5) m += 6;
        break;
    }
    return m;
}
}  // namespace

clock_record_run& clock_record_run::instance() {
    static clock_record_run r;
    return r;
}

int clock_record_run::ExFlash_RD(uint32_t address, uint8_t* out, uint32_t len) {
    // Window addresses are shifted down by kWindowShift before they reach the driver.
    return fpga_manage::pInstance()->drv()->FPGA_SPI_FLASH_VBYONE_READ(
        fpga_drv::kFlashA, address - kWindowShift, len, out);
}

int clock_record_run::ExFlash_WR(uint32_t address, const uint8_t* data, uint32_t len) {
    // The driver gets four bytes of room ahead of the data, as storeRecord also does; only len is
    // passed as the length.
    std::vector<uint8_t> buf(4 + len);
    std::memcpy(buf.data() + 4, data, len);
    return fpga_manage::pInstance()->drv()->FPGA_SPI_FLASH_VBYONE_WRITE(
        fpga_drv::kFlashA, address - kWindowShift, buf.data(), len);
}

int clock_record_run::ExFlash_Erase_Format(uint32_t sector) {
    // Takes a window sector number (address / 4096) and shifts it by kWindowShift / 4096; for
    // example, kCopyA's sector 0x481 becomes 0x335.
    return fpga_manage::pInstance()->drv()->FPGA_SPI_FLASH_VBYONE_ERASE(
        fpga_drv::kFlashA, sector - kWindowShift / kSectorBytes, 0, 1);
}

void clock_record_run::readClock(uint8_t* b) {
    TimeRealType t;
    IT8563WE_Get(&t);
    b[0] = bcd(t.year % 100);
    // The year is split into two BCD bytes, the low two digits first.
    b[1] = bcd(t.year / 100);
    b[2] = bcd(t.month);
    b[3] = bcd(t.day);
    b[4] = bcd(t.hour);
    b[5] = bcd(t.minute);
    b[6] = bcd(t.second);
}

uint32_t clock_record_run::entryAddress(uint32_t n) const {
    // Entries wrap at kEntries. 256 entries of 16 bytes fill one sector, so n = 300 lands at
    // kSequence + 0x1000 + 0x2C0.
    n %= kEntries;
    return kSequence + kSectorBytes * (n / 256) + 16 * (n % 256);
}

// When the two copies differ, the one with more programmed bits is the later
// one (programming only clears bits); it is copied over the other.
void clock_record_run::check_record_sec() {
    std::vector<uint8_t> a(kSectorBytes), b(kSectorBytes);
    ExFlash_RD(kCopyA, a.data(), kSectorBytes);
    ExFlash_RD(kCopyB, b.data(), kSectorBytes);
    if (a == b) return;
    // A tie keeps copy A.
    bool aLater = zeroBits(a) >= zeroBits(b);
    const std::vector<uint8_t>& from = aLater ? a : b;
    uint32_t to = aLater ? kCopyB : kCopyA;
    writeLogMsg(2, "run-time record: copies differ, repaired from the complete one");
    // The stale copy's sector is erased before the other copy is written over it.
    ExFlash_Erase_Format(to / kSectorBytes);
    ExFlash_WR(to, from.data(), kSectorBytes);
}

bool clock_record_run::get_last_record_info() {
    ClockRecord& r = g_clock_record;
    std::vector<uint8_t> sec(kSectorBytes);
    ExFlash_RD(kCopyA, sec.data(), kSectorBytes);
    int last = -1;
    // Groups are used in order 0..7, so the last one whose first byte is 0xAA is the most recent.
    for (int g = 0; g < 8; ++g)
        if (sec[g * kGroupSize] == 0xAA) last = g;
    if (last < 0) return false;
    const uint8_t* grp = sec.data() + last * kGroupSize;
    r.group = static_cast<uint8_t>(last);
    // Group bytes 8..11 hold the minutes at the group's opening, and the step bytes from offset 48
    // add what the group has counted since.
    r.accumulated = le32(grp + 8) + stepMinutes(grp + 48);
    // Bytes 13..15 hold the group's sequence number; counting resumes one past it.
    r.sequence = ((uint32_t(grp[13]) | (uint32_t(grp[14]) << 8) | (uint32_t(grp[15]) << 16)) + 1);
    return true;
}

void clock_record_run::clock_record_init() {
    ClockRecord& r = g_clock_record;
    r = ClockRecord();
    uint8_t sig[3] = {};
    ExFlash_RD(kSignature, sig, 3);
    // An unrecognised signature sector is erased and signed; the record sectors are left to the
    // checks that follow.
    if (std::memcmp(sig, kSig, 3) != 0) {
        ExFlash_Erase_Format(kSignature / kSectorBytes);
        ExFlash_WR(kSignature, kSig, 3);
    }
    r.running = 1;
    check_record_sec();
    // With no used group in copy A, all three record sectors are erased and counting starts from
    // zero.
    if (!get_last_record_info()) {
        ExFlash_Erase_Format(kCopyA / kSectorBytes);
        ExFlash_Erase_Format(kCopyB / kSectorBytes);
        ExFlash_Erase_Format(kSequence / kSectorBytes);
        r.sequence = 0;
        r.accumulated = 0;
        r.group = 0xFF;
    }
    readClock(r.start);
    r.minutes = r.minutes2 = 0;
    r.minute_parity = 0;
    // group_state 1 makes minuteStep wait 30 minutes before opening a group.
    r.group_state = 1;
    r.tick = G_timeTicks;
    publish();
}

void clock_record_run::publish() {
    std::lock_guard<std::mutex> lock(publishedMutex);
    published = g_clock_record;
}

ClockRecord clock_record_run::snapshot() {
    std::lock_guard<std::mutex> lock(publishedMutex);
    return published;
}

void clock_record_run::writeBoth(uint32_t offset, const uint8_t* data, uint32_t len) {
    ExFlash_WR(g_clock_record.addr_a + offset, data, len);
    ExFlash_WR(g_clock_record.addr_b + offset, data, len);
}

void clock_record_run::nextSequence() {
    ClockRecord& r = g_clock_record;
    // The entry index sits in bits 0..19 and a 4-bit wrap count in bits 20..23. For example, index
    // 15615 advances to index 0 with the wrap count raised by one.
    uint32_t wrap = r.sequence >> 20;
    uint32_t n = (r.sequence & 0xFFFFF) + 1;
    if (n >= kEntries) {
        n = 0;
        wrap = (wrap + 1) & 0xF;
    }
    r.sequence = (wrap << 20) | n;
    // Each time a new 256-entry sector is entered, it is erased first so its entries can be
    // programmed.
    if (n % 256 == 0) ExFlash_Erase_Format(entryAddress(n) / kSectorBytes);
}

void clock_record_run::new_record_group_init(bool withPrefix) {
    ClockRecord& r = g_clock_record;
    // 0xFF means no group yet, so the first group is 0. After group 7, both copies are erased and
    // group 0 is reused.
    uint32_t g = r.group == 0xFF ? 0 : r.group + 1u;
    if (g > 7) {
        ExFlash_Erase_Format(kCopyA / kSectorBytes);
        ExFlash_Erase_Format(kCopyB / kSectorBytes);
        g = 0;
    }
    r.group = static_cast<uint8_t>(g);
    r.addr_a = kCopyA + kGroupSize * g;
    r.addr_b = kCopyB + kGroupSize * g;
    uint8_t head[15];
    std::memcpy(head, r.start, 7);
    // The header starts at group offset 1: start time at bytes 1..7, accumulated minutes at 8..11,
    // 0xFF at 12, and the low three sequence bytes at 13..15.
    put32(head + 7, r.accumulated);
    head[11] = 0xFF;
    head[12] = static_cast<uint8_t>(r.sequence);
    head[13] = static_cast<uint8_t>(r.sequence >> 8);
    head[14] = static_cast<uint8_t>(r.sequence >> 16);
    writeBoth(1, head, sizeof head);
    // Picks up any marker that dealwith_record_timing wrote at offset 44 of this group before it
    // opened.
    ExFlash_RD(r.addr_a + 44, &r.marker, 1);
    const uint8_t used = 0xAA;
    // The 0xAA used byte is written after the header, so get_last_record_info picks a group only
    // once its header write has been issued.
    writeBoth(0, &used, 1);
    writeBoth(33, r.start, 7);
    r.steps = 0;
    if (withPrefix) {
        // The 30 minutes before the group opened: 15 steps.
        const uint8_t prefix[4] = {0x55, 0x55, 0x55, 0xD5};
        writeBoth(48, prefix, 4);
        r.steps = 15;
    }
    // The sequence entry holds 0xAA, the start time, bytes 8..11 left at 0xFF until the group is
    // full, the marker at 12, and the sequence bytes at 13..15.
    r.seq_addr = entryAddress(r.sequence & 0xFFFFF);
    uint8_t entry[16];
    std::memset(entry, 0xFF, sizeof entry);
    entry[0] = 0xAA;
    std::memcpy(entry + 1, r.start, 7);
    entry[12] = r.marker;
    entry[13] = head[12];
    entry[14] = head[13];
    entry[15] = head[14];
    ExFlash_WR(r.seq_addr, entry, sizeof entry);
    r.group_state = 0;
}

void clock_record_run::clock_record_deal() {
    const ClockRecord& r = g_clock_record;
    // Runs at most one step per call, and only after kMinuteTicks ticks since the last step.
    if (!r.running || Utils::getTimeSpace(r.tick) < kMinuteTicks) return;
    minuteStep();
    publish();
}

void clock_record_run::minuteStep() {
    ClockRecord& r = g_clock_record;
    r.minutes++;
    r.minutes2++;
    r.minute_parity++;
    r.tick = G_timeTicks;
    // Only every second minute acts, since one step stands for two minutes.
    if (r.minute_parity % 2) return;
    if (r.group_state == 1) {
        // Before the first group exists, the group opens at the 30th minute with a prefix standing
        // for those 30 minutes.
        if (r.minutes >= 30) new_record_group_init(true);
        return;
    }
    uint32_t s = r.steps;
    r.mark = kMarks[s % 4];
    // For example, step 6 writes 0xF5 into byte 49.
    r.last_step_at = 48 + s / 4;
    writeBoth(r.last_step_at, &r.mark, 1);
    r.steps = s + 1;
    // kStepsPerGroup is 1440 steps, which is 2880 minutes.
    if (r.steps < kStepsPerGroup) return;
    // 48 hours are full: close the group and open the next one.
    const uint8_t full[4] = {0x40, 0x0B, 0x00, 0x00};
    // Entry bytes 8..11, left at 0xFF when the entry was written, are programmed to mark the group
    // full.
    ExFlash_WR(r.seq_addr + 8, full, 4);
    readClock(r.start);
    nextSequence();
    // The closed group's 2880 minutes move into accumulated before the next header stores that
    // value.
    r.accumulated += 2880;
    new_record_group_init(false);
}

void clock_record_run::dealwith_record_timing() {
    ClockRecord& r = g_clock_record;
    r.marker = 0x5A;
    // With a group open, the marker goes to the current group's offset 44 in copy A and to its
    // sequence entry. Otherwise it goes to the next group, where new_record_group_init will read
    // it.
    uint32_t group = r.group == 0xFF ? 0 : r.group;
    if (r.group_state == 0) {
        ExFlash_WR(r.seq_addr + 12, &r.marker, 1);
    } else if (r.group != 0xFF) {
        group = r.group + 1u;
        if (group > 7) {
            uint8_t first[2];
            ExFlash_RD(kCopyA, first, 2);
            // When the next group wraps to 0, copy A is erased only if its first two bytes show it
            // has been written.
            if (first[0] != 0xFF || first[1] != 0xFF) ExFlash_Erase_Format(kCopyA / kSectorBytes);
            group = 0;
        }
    }
    ExFlash_WR(kCopyA + kGroupSize * group + 44, &r.marker, 1);
    publish();
}

uint32_t clock_record_run::totalMinutes() const {
    const ClockRecord& r = g_clock_record;
    // Before a group opens, minutes are counted directly; afterwards they are counted by steps,
    // which include the 15-step prefix.
    if (r.group_state == 1) return r.accumulated + r.minutes;
    return r.accumulated + 2 * r.steps;
}
