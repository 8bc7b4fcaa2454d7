/*
 * Drives the HDMI receiver over I2C with a small state machine. While state_ is 0, each pass tries
 * to identify the chip. The first pass that finds the identity initialises it, resets the port's
 * report to "no signal" and moves to state 1. Later passes poll the event and status registers.
 * When a port's stability flips or a video-changed event arrives, the pass re-reads the timing,
 * switches the V-by-One output to match, and rewrites report 3 + port. The stable flags, the
 * single timing snapshot and the output flag are shared by both ports. attach() must come first,
 * since every access fails without a bus.
 */
#include "video/ite6805_sys.h"

#include "core/global.h"
#include "video/i2c_access.h"

namespace {
constexpr uint8_t kRevision = 0x04;
constexpr uint8_t kEvents = 0x05;  // write 1 to clear; bit 0 video changed
constexpr uint8_t kBank = 0x0F;
constexpr uint8_t kStatus = 0x13;  // bit 0 +5V, bit 1 clock, bit 2 video stable
constexpr uint8_t kMode = 0x14;    // bit 0 interlaced, bit 1 dual pixel
constexpr uint8_t kHotPlug = 0x1E;
constexpr uint8_t kTiming = 0xA0;
constexpr uint8_t kClock = 0xB0;  // kHz, three bytes, then the lane code
constexpr uint8_t kVbyOne = 0xC0;
constexpr uint8_t kIdentity[4] = {0x54, 0x49, 0x05, 0x68};
}  // namespace

constexpr uint8_t ite6805_sys::kAddress;

bool ite6805_sys::rd(uint8_t reg, uint8_t& value) {
    // Cleared first so a failed read hands back 0 rather than whatever the caller held.
    value = 0;
    return bus_ && bus_->readByte(kAddress, reg, value);
}

bool ite6805_sys::wr(uint8_t reg, uint8_t value) {
    return bus_ && bus_->writeByte(kAddress, reg, value);
}

// Read-modify-write that touches only the masked bits, and nothing is written if the read fails;
// e.g. old 0x06, mask 0x01, value 1 gives 0x07.
bool ite6805_sys::set(uint8_t reg, uint8_t mask, uint8_t value) {
    uint8_t old;
    return rd(reg, old) && wr(reg, static_cast<uint8_t>((old & ~mask) | (value & mask)));
}

// Only software state is cleared and no register is written; the next iTE6805_FSM pass sees state
// 0 and identifies and initialises the chip again.
void ite6805_sys::ite6805_sys_reset_init() {
    state_ = 0;
    stable_[0] = stable_[1] = false;
    vbyOneOn_ = false;
    timing_ = Timing();
}

void ite6805_sys::iTE6805_ClearEvents() { wr(kEvents, 0xFF); }

bool ite6805_sys::iTE6805_Identify_Chip() {
    uint8_t id[4] = {};
    // The four identity bytes are read from register 0 in one transfer; a failed read or any
    // mismatching byte keeps the state machine in state 0.
    if (!bus_ || !bus_->i2c_read(0, kAddress, 0x00, id, 4)) return false;
    for (int i = 0; i < 4; ++i)
        if (id[i] != kIdentity[i]) return false;
    return true;
}

void ite6805_sys::iTE6805_Init_fsm() {
    rd(kRevision, chipId_);
    debugPrint("iTE6805_DATA.ChipID = %X !!!\n", chipId_);
    wr(kBank, 0);
    iTE6805_ClearEvents();
    vbyOne(false);
    iTE6805_Set_HPD_Ctrl(0, true);
    iTE6805_Set_HPD_Ctrl(1, true);
}

void ite6805_sys::iTE6805_FSM(int port) {
    // Folds any port number onto 0 or 1, so stable_ and reports 3/4 stay in range; e.g. port 3
    // acts as port 1.
    port &= 1;
    if (state_ == 0) {
        if (!iTE6805_Identify_Chip()) return;
        iTE6805_Init_fsm();
        state_ = 1;
        // Start from no signal: the main body reports what it finds.
        reports_.update(3 + port, [](HDMI_INFO& r) {
            r = HDMI_INFO();
            r.type = r.datamode = r.lane = 1;
            r.valid = 1;
        });
        return;
    }
    iTE6805_MainBody(port);
}

void ite6805_sys::iTE6805_MainBody(int port) {
    uint8_t events = 0, status = 0;
    // A failed event read skips the whole pass; a failed status read leaves status 0, which counts
    // as unstable.
    if (!rd(kEvents, events)) return;
    // Writing the set bits back clears them, so the same event is not seen again on the next pass.
    if (events) wr(kEvents, events);
    rd(kStatus, status);
    // Stable needs both the +5V bit and the video-stable bit; the clock bit plays no part.
    bool stable = (status & 0x01) && (status & 0x04);
    // Nothing is redone unless stability flipped or bit 0 (video changed) is set, so a new timing
    // on a still-stable input is picked up only through that event.
    if (stable == stable_[port] && !(events & 1)) return;
    stable_[port] = stable;
    if (stable) {
        readTiming();
        if (!vbyOneOn_) {
            debugPrint("Video Stable Done but VB1 output off, need to turn on! \r");
            vbyOne(true);
        }
    } else if (vbyOneOn_) {
        debugPrint("Video is not stable, need to turn of VB1 otuput! \r");
        vbyOne(false);
    }
    iTE6805_Get_Hdmi(port);
}

void ite6805_sys::vbyOne(bool on) {
    set(kVbyOne, 0x01, on ? 1 : 0);
    // The flag follows the request even when set() failed, so a lost write is not retried.
    vbyOneOn_ = on;
}

void ite6805_sys::readTiming() {
    uint8_t r[15] = {}, c[4] = {}, mode = 0;
    // If either block read fails, timing_ keeps the previous values. Words are little-endian, e.g.
    // r[0]=0x98, r[1]=0x08 gives 2200.
    if (!bus_ || !bus_->i2c_read(0, kAddress, kTiming, r, sizeof r) ||
        !bus_->i2c_read(0, kAddress, kClock, c, 4))
        return;
    rd(kMode, mode);
    auto w = [&](int at) { return r[at] | r[at + 1] << 8; };
    timing_.hTotal = w(0);
    timing_.hAct = w(2);
    timing_.hSync = w(4);
    timing_.hBack = w(6);
    timing_.vTotal = w(8);
    timing_.vAct = w(10);
    timing_.vSync = r[12];
    timing_.vBack = r[13];
    timing_.interlaced = mode & 1;
    timing_.dualPixel = mode & 2;
    // Three bytes, low first; e.g. 0x48, 0x44, 0x02 gives 148552 kHz, reported later as pfreq
    // 148.552.
    timing_.clockKHz = c[0] | c[1] << 8 | uint32_t(c[2]) << 16;
    timing_.laneCode = c[3];
}

void ite6805_sys::iTE6805_Get_Hdmi(int port) {
    port &= 1;
    bool noSignal = !stable_[port];
    // The snapshot is taken by value before the update lambda captures it by reference.
    Timing t = timing_;
    reports_.update(3 + port, [&](HDMI_INFO& r) {
        r.valid = 1;
        if (noSignal) {
            r.nosignal = 1;
            r.Hact = r.Hsync = r.Hback = r.Hpol = r.Htotal = 0;
            r.Vact = r.Vsync = r.Vback = r.Vpol = r.Vtotal = 0;
            r.pfreq = 0;
            r.ip = 0;
            r.type = r.datamode = r.lane = 1;
            return;
        }
        // In dual-pixel mode the chip counts pixel pairs, so the horizontal values are doubled
        // (hAct 960 reports 1920); vertical values stay as read.
        int k = t.dualPixel ? 2 : 1;
        r.nosignal = 0;
        r.Hact = t.hAct * k;
        r.Hsync = t.hSync * k;
        r.Hback = t.hBack * k;
        r.Htotal = t.hTotal * k;
        r.Vact = t.vAct;
        r.Vsync = t.vSync;
        r.Vback = t.vBack;
        r.Vtotal = t.vTotal;
        r.Hpol = r.Vpol = 1;
        r.pfreq = t.clockKHz / 1000.0f;
        r.type = r.datamode = 1;
        // Lane code n means 2^n lanes, e.g. 3 gives 8; codes of 32 or more give 0, because a shift
        // of that size is undefined.
        r.lane = t.laneCode < 32 ? static_cast<int>(1u << t.laneCode) : 0;
        r.ip = t.interlaced ? 1 : 0;
    });
}

void ite6805_sys::iTE6805_Set_HPD_Ctrl(int port, bool on) {
    port &= 1;
    debugPrint("iTE6805_Set_HPD_Ctrl PORT%d_HPD = %d \r\n", port, on ? 1 : 0);
    set(kHotPlug, static_cast<uint8_t>(1 << port), on ? static_cast<uint8_t>(1 << port) : 0);
    if (!on) {
        // The source stops sending: what the report said is no longer true.
        stable_[port] = false;
        reports_.update(3 + port, [](HDMI_INFO& r) {
            if (r.valid) r.nosignal = 1;
        });
    }
}
