#pragma once
#include <cstddef>
#include <cstdint>

namespace hal {

// One chip select on the SoC's SPI controller. A transfer clocks `length`
// bytes out of `tx` and stores what came back in `rx` (either may be null).
class SpiDevice {
public:
    virtual ~SpiDevice() = default;
    virtual bool transfer(const uint8_t* tx, uint8_t* rx, size_t length) = 0;
    // Clock mode (0..3), word size and highest clock for this chip select;
    // false when the controller refuses one of them.
    virtual bool configure(int mode, int bitsPerWord, uint32_t maxSpeedHz) {
        (void)mode;
        (void)bitsPerWord;
        (void)maxSpeedHz;
        return true;
    }
};

}  // namespace hal
