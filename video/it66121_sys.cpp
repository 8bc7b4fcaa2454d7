#include "video/it66121_sys.h"

#include <chrono>
#include <thread>

#include "core/global.h"
#include "video/i2c_access.h"

namespace {
constexpr uint8_t kReset = 0x04;   // bit 0 soft reset, bit 5 video clock held
constexpr uint8_t kStatus = 0x0E;  // bit 0 hot-plug, bit 1 receiver sense
constexpr uint8_t kBank = 0x0F;
constexpr uint8_t kPower = 0x61;  // transmitter analogue front end
constexpr uint8_t kInputMode = 0x70;
constexpr uint8_t kAvMute = 0xC1;  // bit 0 muted
}  // namespace

constexpr uint8_t it66121_sys::kAddress;

bool it66121_sys::rd(uint8_t reg, uint8_t& value) {
    value = 0;
    return bus_ && bus_->readByte(kAddress, reg, value);
}

bool it66121_sys::wr(uint8_t reg, uint8_t value) {
    return bus_ && bus_->writeByte(kAddress, reg, value);
}

bool it66121_sys::IT66121_Test() {
    uint8_t hi = 0, lo = 0;
    if (!wr(kBank, 0) || !rd(0x01, hi) || !rd(0x00, lo)) return false;
    return (hi << 8 | lo) == 0x4954;
}

void it66121_sys::IT66121_init() {
    option_ = 0;
    outputOn_ = false;
    wr(kBank, 0);
    wr(kReset, 0x01);  // soft reset
    wr(kReset, 0x20);  // out of reset, video clock held until an input is chosen
    wr(kPower, 0x30);  // front end powered down until a monitor is seen
    wr(kAvMute, 0x01);
    CHANGE_INPUT(7);
    GS2971_Reset();
}

// Options repeat every 18 steps; within them 1..6 map to 2..7, 7..12 to
// 16..21 and 13..17 to 22..26; 0 keeps the first option.
int it66121_sys::displayOption(int n) {
    int k = ((n % 18) + 18) % 18;
    if (k == 0) return 1;
    return k <= 6 ? k + 1 : k + 9;
}

void it66121_sys::CHANGE_INPUT(int n) {
    option_ = displayOption(n);
    wr(kInputMode, static_cast<uint8_t>(option_));
    wr(kReset, 0x00);  // input chosen: release the video clock
}

void it66121_sys::GS2971_Reset() {
    fpga(kGs2971Reset, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    fpga(kGs2971Reset, 1);
}

void it66121_sys::HDMITX_DevLoopProc() {
    uint8_t status = 0;
    if (!rd(kStatus, status)) return;
    bool monitor = (status & 0x03) == 0x03;
    if (monitor == outputOn_) return;
    outputOn_ = monitor;
    wr(kPower, monitor ? 0x00 : 0x30);
    wr(kAvMute, monitor ? 0x00 : 0x01);
    debugPrint("IT66121 output %s\n", monitor ? "on" : "off");
}
