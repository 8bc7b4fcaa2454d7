#include <map>

#include "hal/sim/sim_devices.h"
#include "hal/soc_registers.h"

namespace hal::sim {
namespace {

// The SoC register window. Registers read 0 until written, except the three
// unique-identifier words, which hold the board's chip id.
class SimRegisterWindow : public RegisterWindow {
public:
    explicit SimRegisterWindow(const uint32_t uid[3]) {
        for (int i = 0; i < 3; ++i) uid_[i] = uid[i];
    }
    bool map(uint32_t physicalBase, uint32_t length) override {
        base_ = physicalBase;
        length_ = length;
        regs_.clear();
        // Unique id words of the SoC's efuse block.
        for (int i = 0; i < 3; ++i)
            regs_[soc::kWindowBase + soc::kUidOffset - base_ + 4 * i] = uid_[i];
        return true;
    }
    void unmap() override { length_ = 0; }
    uint32_t read32(uint32_t offset) override {
        if (offset + 4 > length_) return 0;
        auto it = regs_.find(offset);
        return it == regs_.end() ? 0 : it->second;
    }
    void write32(uint32_t offset, uint32_t value) override {
        if (offset + 4 <= length_) regs_[offset] = value;
    }

private:
    uint32_t uid_[3];
    uint32_t base_ = 0;
    uint32_t length_ = 0;
    std::map<uint32_t, uint32_t> regs_;
};

}  // namespace

std::unique_ptr<RegisterWindow> openSimRegisterWindow(const uint32_t uid[3]) {
    return std::make_unique<SimRegisterWindow>(uid);
}

}  // namespace hal::sim
