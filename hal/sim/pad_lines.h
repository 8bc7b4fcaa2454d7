#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace hal::sim {

// The SoC's register window as the chips around it see it: 32-bit cells by
// physical address. Outputs keep what the application wrote; inputs are
// driven by the chip models wired to them.
class PadLines {
public:
    PadLines();
    uint32_t read(uint32_t physical) const;
    void write(uint32_t physical, uint32_t value);
    // A model drives this pad; reads return what `source` gives.
    void driveInput(uint32_t physical, std::function<uint32_t()> source);
    // A model listens to this pad: `listener` runs after each write (unlocked).
    void watch(uint32_t physical, std::function<void(uint32_t)> listener);
    // Shorthand for window offsets of the pad table (hal::soc::pads).
    uint32_t pad(uint32_t windowOffset) const;
    bool asserted(uint32_t windowOffset) const;

private:
    mutable std::mutex mutex_;
    std::map<uint32_t, uint32_t> cells_;
    std::map<uint32_t, std::function<uint32_t()>> inputs_;
    std::map<uint32_t, std::function<void(uint32_t)>> listeners_;
};

}  // namespace hal::sim
