#pragma once
#include <atomic>
#include <cstdint>

// The process's one clock: a reading in 10 ms ticks of the monotonic clock,
// 0 when the process starts and wrapping at 2^32 like any u32 count. Every
// thread reads the same value and nobody needs to advance it, so time-outs
// keep running whatever the GUI thread is doing. Elapsed time is
// Utils::getTimeSpace(start).
class TickClock {
public:
    static constexpr uint32_t kTickMs = 10;

    TickClock() noexcept;
    TickClock(const TickClock&) = delete;
    TickClock& operator=(const TickClock&) = delete;

    uint32_t load() const noexcept;
    operator uint32_t() const noexcept { return load(); }

    // Test hooks; the product never moves its clock. A held clock stands
    // still until advanced or run again.
    void hold(uint32_t ticks) noexcept;
    void advance(uint32_t ticks) noexcept;
    // Runs on from `ticks` (e.g. just before 2^32, to cross the wrap).
    void runFrom(uint32_t ticks) noexcept;
    // Runs on from the reading it has now.
    void run() noexcept { runFrom(load()); }

private:
    static uint32_t monotonicTicks() noexcept;
    // Bit 32 set: held, the low half is the reading. Clear: the low half is
    // added to the monotonic count. One word, so a reader never sees half a change.
    static constexpr uint64_t kHeld = uint64_t{1} << 32;
    std::atomic<uint64_t> state_{0};
};
