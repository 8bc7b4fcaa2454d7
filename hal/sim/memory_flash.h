#pragma once
#include <cstdint>
#include <vector>

// A NOR flash chip held in memory: erased bytes read 0xFF and programming can
// only clear bits, as on the real part. The array is allocated on first use so
// that an untouched chip costs nothing.
class MemoryFlash {
public:
    explicit MemoryFlash(uint32_t size) : size_(size) {}
    uint32_t size() const { return size_; }
    // Ranges are clipped to the chip; callers check their own limits first.
    void erase(uint32_t address, uint32_t length);
    void program(uint32_t address, const uint8_t* data, uint32_t length);
    void read(uint32_t address, uint32_t length, uint8_t* out);

private:
    void ensure();
    uint32_t clip(uint32_t address, uint32_t length) const;
    uint32_t size_;
    std::vector<uint8_t> bytes_;
};
