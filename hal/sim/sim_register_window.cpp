#include "hal/sim/pad_lines.h"
#include "hal/sim/sim_devices.h"
#include "hal/soc_registers.h"

namespace hal::sim {
namespace {

// The SoC register window, onto the board's shared pad cells: registers read
// 0 until written, the unique-identifier words hold the board's chip id, and
// pads wired to chip models (the FPGA's interrupt line) follow the model.
class SimRegisterWindow : public RegisterWindow {
public:
    SimRegisterWindow(const uint32_t uid[3], std::shared_ptr<PadLines> pads)
        : pads_(std::move(pads)) {
        for (int i = 0; i < 3; ++i)
            pads_->write(soc::kWindowBase + soc::kUidOffset + 4 * i, uid[i]);
    }
    bool map(uint32_t physicalBase, uint32_t length) override {
        base_ = physicalBase;
        length_ = length;
        return true;
    }
    void unmap() override { length_ = 0; }
    uint32_t read32(uint32_t offset) override {
        if (offset + 4 > length_) return 0;
        return pads_->read(base_ + offset);
    }
    void write32(uint32_t offset, uint32_t value) override {
        if (offset + 4 <= length_) pads_->write(base_ + offset, value);
    }

private:
    std::shared_ptr<PadLines> pads_;
    uint32_t base_ = 0;
    uint32_t length_ = 0;
};

}  // namespace

std::unique_ptr<RegisterWindow> openSimRegisterWindow(const uint32_t uid[3],
                                                      std::shared_ptr<PadLines> pads) {
    return std::make_unique<SimRegisterWindow>(uid, std::move(pads));
}

}  // namespace hal::sim
