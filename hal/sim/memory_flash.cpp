/*
 * Keeps the chip's bytes in a vector made on the first program; erase sets bytes to 0xFF, program
 * ANDs data in so it can only clear bits, and read returns 0xFF for never-programmed chips and
 * past the chip's end.
 */
#include "hal/sim/memory_flash.h"

#include <cstring>

void MemoryFlash::ensure() {
    if (bytes_.empty()) bytes_.assign(size_, 0xFF);
}

// With size 0x1000, address 0xFF0 and length 0x20 this gives 0x10; an address at or past the end
// gives 0.
uint32_t MemoryFlash::clip(uint32_t address, uint32_t length) const {
    if (address >= size_) return 0;
    return length > size_ - address ? size_ - address : length;
}

void MemoryFlash::erase(uint32_t address, uint32_t length) {
    length = clip(address, length);
    if (!length || bytes_.empty()) return;  // never programmed: already erased
    std::memset(bytes_.data() + address, 0xFF, length);
}

void MemoryFlash::program(uint32_t address, const uint8_t* data, uint32_t length) {
    length = clip(address, length);
    if (!length) return;
    ensure();
    for (uint32_t i = 0; i < length; ++i) bytes_[address + i] &= data[i];
}

void MemoryFlash::read(uint32_t address, uint32_t length, uint8_t* out) {
    uint32_t inside = clip(address, length);
    if (bytes_.empty())
        std::memset(out, 0xFF, inside);
    else
        std::memcpy(out, bytes_.data() + address, inside);
    // The part of the range beyond the chip reads as erased.
    std::memset(out + inside, 0xFF, length - inside);
}
