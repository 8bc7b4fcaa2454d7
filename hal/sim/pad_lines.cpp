#include "hal/sim/pad_lines.h"

#include "hal/soc_registers.h"

namespace hal::sim {

using namespace hal::soc;

PadLines::PadLines() {
    // Power-on: the steering lines and reset lines of the sending card are
    // pulled up (released), so the FPGA runs until the application resets it.
    for (uint32_t off : {pads::kSpiSel0, pads::kSpiSel1, pads::kFpga0Cmd, pads::kFpga1Cmd,
                         pads::kFlash0Acc, pads::kFlash1Acc, pads::kFpga0Rst, pads::kFpga1Rst})
        cells_[kWindowBase + off] = pads::kPadReleased;
}

uint32_t PadLines::read(uint32_t physical) const {
    std::function<uint32_t()> source;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto in = inputs_.find(physical);
        if (in == inputs_.end()) {
            auto it = cells_.find(physical);
            return it == cells_.end() ? 0 : it->second;
        }
        source = in->second;
    }
    // Called unlocked: the model takes its own lock and may read other pads.
    return source();
}

void PadLines::write(uint32_t physical, uint32_t value) {
    std::function<void(uint32_t)> listener;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cells_[physical] = value;
        auto it = listeners_.find(physical);
        if (it != listeners_.end()) listener = it->second;
    }
    if (listener) listener(value);
}

void PadLines::watch(uint32_t physical, std::function<void(uint32_t)> listener) {
    std::lock_guard<std::mutex> lock(mutex_);
    listeners_[physical] = std::move(listener);
}

void PadLines::driveInput(uint32_t physical, std::function<uint32_t()> source) {
    std::lock_guard<std::mutex> lock(mutex_);
    inputs_[physical] = std::move(source);
}

uint32_t PadLines::pad(uint32_t windowOffset) const { return read(kWindowBase + windowOffset); }

bool PadLines::asserted(uint32_t windowOffset) const {
    return (pad(windowOffset) & 0xFFFF) == pads::kPadAsserted;
}

}  // namespace hal::sim
