/*
 * Keeps the reading in one 64-bit atomic word: when held it is the stored value, when running it
 * is the monotonic tick count plus a stored offset.
 */
#include "core/tick_clock.h"

#include <chrono>

TickClock::TickClock() noexcept { runFrom(0); }

uint32_t TickClock::monotonicTicks() noexcept {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<uint32_t>(ms / kTickMs);
}

uint32_t TickClock::load() const noexcept {
    uint64_t s = state_.load(std::memory_order_acquire);
    uint32_t low = static_cast<uint32_t>(s);
    return (s & kHeld) ? low : monotonicTicks() + low;
}

void TickClock::hold(uint32_t ticks) noexcept { state_.store(kHeld | ticks); }

void TickClock::advance(uint32_t ticks) noexcept {
    uint64_t s = state_.load();
    uint64_t next;
    do {
        next = (s & kHeld) | static_cast<uint32_t>(static_cast<uint32_t>(s) + ticks);
    } while (!state_.compare_exchange_weak(s, next));
}

void TickClock::runFrom(uint32_t ticks) noexcept {
    // The offset is ticks minus the current count, mod 2^32: from count 500, runFrom(0) makes a
    // later count of 700 read 200.
    state_.store(static_cast<uint32_t>(ticks - monotonicTicks()));
}
