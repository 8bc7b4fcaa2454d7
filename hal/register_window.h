#pragma once
#include <cstdint>

namespace hal {

// A mapped window of the SoC's physical register space (pad lines, unique id).
class RegisterWindow {
public:
    virtual ~RegisterWindow() = default;
    virtual bool map(uint32_t physicalBase, uint32_t length) = 0;
    virtual void unmap() = 0;
    virtual uint32_t read32(uint32_t offset) = 0;
    virtual void write32(uint32_t offset, uint32_t value) = 0;
};

}  // namespace hal
