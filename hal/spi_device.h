#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace hal {

// One chip select on the SoC's SPI controller. A transfer clocks `length`
// bytes out of `tx` and stores what came back in `rx` (either may be null).
class SpiDevice {
public:
    virtual ~SpiDevice() = default;
    virtual bool transfer(const uint8_t* tx, uint8_t* rx, size_t length) = 0;
    // Sets and reads back the clock mode, word size and top speed; each
    // request that failed is named in `failures` ("can't set spi mode", ...).
    virtual bool configure(uint8_t mode, uint8_t bitsPerWord, uint32_t speedHz,
                           std::string* failures) {
        (void)mode, (void)bitsPerWord, (void)speedHz, (void)failures;
        return true;
    }
};

}  // namespace hal
