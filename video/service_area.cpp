/*
 * Holds the service bytes as atomics, so several threads can read them, set them, change bits or
 * take requests without a lock. Offsets outside 0..kSize-1 are ignored and read as 0.
 */
#include "video/service_area.h"

#include <atomic>

namespace ServiceArea {
namespace {
std::atomic<uint8_t> bytes[kSize];

bool inRange(int offset) { return offset >= 0 && offset < kSize; }
}  // namespace

uint8_t get(int offset) { return inRange(offset) ? bytes[offset].load() : 0; }

void set(int offset, uint8_t value) {
    if (inRange(offset)) bytes[offset] = value;
}

void setBits(int offset, uint8_t bits, bool on) {
    if (!inRange(offset)) return;
    if (on)
        bytes[offset].fetch_or(bits);
    else
        bytes[offset].fetch_and(static_cast<uint8_t>(~bits));
}

uint8_t take(int offset) { return inRange(offset) ? bytes[offset].exchange(0) : 0; }
}  // namespace ServiceArea
