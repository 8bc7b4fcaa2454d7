/*
 * Runs the IT6602 HDMI receivers, one per slot, over a single shared bus. Each slot's chip state
 * is kept in dev_, and its measured timing is published through the shared HdmiReports.
 * IT6602_fsm_init finds the chip at one of two addresses by its identity bytes and resets it, and
 * IT6602_fsm_init_1 sets it up. IT6602_fsm is then called repeatedly: it reads and clears events,
 * follows the stable video state, keeps audio output in step, sets the equaliser and gates
 * protected content. Slot numbers are masked to 0..3 before they index dev_.
 */
#include "video/tarvo_it6602.h"

#include "core/global.h"
#include "video/i2c_access.h"
#include "video/service_area.h"

namespace {
// Registers, bank 0 unless said.
constexpr uint8_t kId = 0x00;
// Event bits are cleared by writing them back; interruptHandler does this.
constexpr uint8_t kEvents = 0x04;  // write 1 to clear
constexpr uint8_t kEvVideo = 0x01, kEvEqPort0 = 0x10, kEvEqPort1 = 0x20;
constexpr uint8_t kReset = 0x05;
constexpr uint8_t kBank = 0x0F;
constexpr uint8_t kStatus = 0x10;
constexpr uint8_t kStPower = 0x01, kStStable = 0x04;
constexpr uint8_t kHotPlug = 0x12;
constexpr uint8_t kEq = 0x20;
constexpr uint8_t kPortSelect = 0x51;
constexpr uint8_t kOutput = 0x53;
constexpr uint8_t kOutVideo = 0x01, kOutAudio = 0x02, kOutMute = 0x04, kOutContentOff = 0x08;
constexpr uint8_t kClockRatio = 0x9A;
constexpr uint8_t kTiming = 0xA0;  // 15 bytes
constexpr uint8_t kSetup = 0xC0;
// Bank 2 registers reuse bank-0 addresses (kSetup and kClockCount are both 0xC0). The bank must be
// switched before these reads and switched back to 0 afterwards.
constexpr uint8_t kClockCount = 0xC0;  // bank 2, three bytes
constexpr uint8_t kOscCount = 0xC8;    // bank 2, two bytes
constexpr int kNominalOsc = 48696;
constexpr uint8_t kIdentity[4] = {0x54, 0x49, 0x02, 0x68};
}  // namespace

constexpr uint8_t tarvo_it6602::kAddresses[2];

// value is zeroed first, so a failed read, or one with no bus attached, leaves 0.
bool tarvo_it6602::hdmirxrd(int slot, uint8_t reg, uint8_t& value) {
    value = 0;
    return bus_ && bus_->readByte(dev_[slot & 3].addr, reg, value);
}

bool tarvo_it6602::hdmirxwr(int slot, uint8_t reg, uint8_t value) {
    return bus_ && bus_->writeByte(dev_[slot & 3].addr, reg, value);
}

// This is a read-modify-write in which only the bits in mask change. Example: old 0x0C, mask 0x03,
// value 0x01 gives 0x0D. A failed read means nothing is written.
bool tarvo_it6602::hdmirxset_it6602(int slot, uint8_t reg, uint8_t mask, uint8_t value) {
    uint8_t old;
    if (!hdmirxrd(slot, reg, old)) return false;
    return hdmirxwr(slot, reg, static_cast<uint8_t>((old & ~mask) | (value & mask)));
}

bool tarvo_it6602::hdmirxbwr(int slot, uint8_t reg, const uint8_t* data, int length) {
    return bus_ && length >= 0 && bus_->i2c_write(0, dev_[slot & 3].addr, reg, data, length);
}

bool tarvo_it6602::chgbank_it6602(int slot, int bank) {
    // The bank number sits in the low two bits of kBank; the other bits are kept.
    return hdmirxset_it6602(slot, kBank, 0x03, static_cast<uint8_t>(bank & 3));
}

int tarvo_it6602::IT6602_fsm_init(int slot) {
    slot &= 3;
    debugPrint("IT6602_fsm_init(%d )\n", slot);
    Device& d = dev_[slot];
    bool found = false;
    // Each address is tried in turn. d.addr is set before the read, so the later helpers use
    // whichever address matched.
    for (uint8_t addr : kAddresses) {
        d.addr = addr;
        uint8_t id[4] = {};
        bool answered = bus_ && bus_->i2c_read(0, addr, kId, id, 4);
        int matches = 0;
        for (int i = 0; i < 4; ++i) {
            // A failed read or the first byte that differs stops the compare. The per-byte message
            // prints once for each byte that matches.
            if (!answered || id[i] != kIdentity[i]) break;
            debugPrint("I2C Addr %X ok: Can  find IT6602 Chip !!!\n", addr);
            ++matches;
        }
        if (matches == 4) {
            debugPrint("OK , Find IT6602 Chip I2C Addr %X !!!\n", addr);
            found = true;
            break;
        }
        debugPrint("I2C Addr %X Error: Can not find IT6602 Chip !!!\n", addr);
    }
    // With no answer, the slot falls back to the first address, so later accesses still have a
    // defined target.
    if (!found) d.addr = kAddresses[0];
    d.answered = found;
    // The reset is sent even when the chip was not found. IT6602_Rst also returns the bank to 0.
    IT6602_Rst(slot);
    d.stable = false;
    d.audioOn = false;
    // Slots 0..2 map to presence bits 2..4 (0x04 << slot); slot 3 has no bit here.
    if (slot < 3) ServiceArea::setBits(ServiceArea::kChipPresence, 0x04 << slot, found);
    if (!found) {
        // fails counts identifications that did not succeed; failedIdentifications reads it from
        // other threads.
        ++d.fails;
        // Nothing answers on this slot: report no signal rather than keep
        // whatever the chip measured before it went away.
        reports_.update(slot, [](HDMI_INFO& r) {
            r = HDMI_INFO();
            r.valid = 1;
        });
    }
    return found ? 1 : 0;
}

void tarvo_it6602::IT6602_Rst(int slot) {
    hdmirxwr(slot, kReset, 0x01);
    chgbank_it6602(slot, 0);
}

void tarvo_it6602::IT6602_fsm_init_1(int slot) {
    hdmirxset_it6602(slot, kSetup, 0x03, 0x03);
    IT6602PortSelect(slot, 0);
}

void tarvo_it6602::IT6602PortSelect(int slot, int port) {
    hdmirxset_it6602(slot, kPortSelect, 0x01, static_cast<uint8_t>(port & 1));
}

void tarvo_it6602::IT6602HPDCtrl(int slot, int port, bool on) {
    // port is masked to 0 or 1, which selects bit 0x01 or 0x02 of kHotPlug.
    uint8_t bit = static_cast<uint8_t>(1 << (port & 1));
    hdmirxset_it6602(slot, kHotPlug, bit, on ? bit : 0);
}

void tarvo_it6602::IT6602_HDCP_ContentOff(int slot, bool off) {
    hdmirxset_it6602(slot, kOutput, kOutContentOff, off ? kOutContentOff : 0);
}

void tarvo_it6602::IT6602VideoOutputEnable(int slot, bool on) {
    hdmirxset_it6602(slot, kOutput, kOutVideo, on ? kOutVideo : 0);
}

void tarvo_it6602::IT6602AudioOutputEnable(int slot, bool on) {
    hdmirxset_it6602(slot, kOutput, kOutAudio, on ? kOutAudio : 0);
}

void tarvo_it6602::IT6602_SetVideoMute(int slot, bool mute) {
    hdmirxset_it6602(slot, kOutput, kOutMute, mute ? kOutMute : 0);
}

void tarvo_it6602::IT6602_fsm(int slot) {
    slot &= 3;
    uint8_t events = 0;
    // Events are fetched first because videoHandler needs the video-change flag. A failed read
    // yields no events.
    interruptHandler(slot, events);
    videoHandler(slot, events & kEvVideo);
    audioHandler(slot);
    if (events & kEvEqPort0) eqAdjust(slot, 0);
    if (events & kEvEqPort1) eqAdjust(slot, 1);
    // Event manager: a source without a stable picture gets no protected content.
    if (events & kEvVideo) IT6602_HDCP_ContentOff(slot, !dev_[slot].stable);
}

void tarvo_it6602::interruptHandler(int slot, uint8_t& events) {
    if (!hdmirxrd(slot, kEvents, events)) {
        events = 0;
        return;
    }
    // Writing back exactly the bits that were read clears only those events. An event raised
    // between the read and the write stays pending.
    if (events) hdmirxwr(slot, kEvents, events);
}

void tarvo_it6602::videoHandler(int slot, bool changed) {
    Device& d = dev_[slot];
    uint8_t status = 0;
    // answered is refreshed on every step. sourcecheck restarts the slot from identification once
    // it turns false.
    bool answered = hdmirxrd(slot, kStatus, status);
    d.answered = answered;
    // Stable needs both the power bit and the stable bit. A failed read counts as unstable.
    bool stable = answered && (status & kStPower) && (status & kStStable);
    // Work is done only when the state flips or the chip flagged a video event, so the reports are
    // rebuilt only on a change.
    if (stable == d.stable && !changed) return;
    d.stable = stable;
    if (stable) {
        // When the picture becomes stable, the timing is read before output is unmuted and
        // enabled. When it is lost, output is disabled first and then muted.
        get_vid_info(slot);
        IT6602_SetVideoMute(slot, false);
        IT6602VideoOutputEnable(slot, true);
    } else {
        IT6602VideoOutputEnable(slot, false);
        IT6602_SetVideoMute(slot, true);
        d.audioOn = false;
    }
    // nosignal is set before it6602_Get_Hdmi, which reads it to decide between a zeroed report and
    // a filled one.
    reports_.update(slot, [&](HDMI_INFO& r) { r.nosignal = stable ? 0 : 1; });
    it6602_Get_Hdmi(slot);
    show_vid_info(slot);
}

void tarvo_it6602::audioHandler(int slot) {
    Device& d = dev_[slot];
    // Audio output follows `stable`, and a register write happens only when the two differ.
    if (d.stable == d.audioOn) return;
    IT6602AudioOutputEnable(slot, d.stable);
    d.audioOn = d.stable;
}

// The receiver flags a port whose cable changed; a fixed mid-range setting
// is enough for the cable lengths the box is used with.
void tarvo_it6602::eqAdjust(int slot, int port) {
    // The value is remembered per port. Port 1 writes register kEq+1.
    dev_[slot].eqValue[port] = 0x08;
    hdmirxwr(slot, static_cast<uint8_t>(kEq + port), 0x08);
}

void tarvo_it6602::get_vid_info(int slot) {
    uint8_t r[15] = {};
    // A failed read keeps the previous VideoInfo.
    if (!bus_ || !bus_->i2c_read(0, dev_[slot & 3].addr, kTiming, r, sizeof r)) return;
    // Pairs are 16-bit values, low byte first. Example: bytes 0x98, 0x08 give 0x0898 = 2200.
    auto w = [&](int at) { return r[at] | r[at + 1] << 8; };
    VideoInfo& v = dev_[slot & 3].vid;
    v.hTotal = w(0);
    v.hAct = w(2);
    v.hSync = w(4);
    v.hBack = w(6);
    v.vTotal = w(8);
    v.vAct = w(10);
    v.vSync = r[12];
    v.vBack = r[13];
    // Bits 0..2 of the last byte are the interlace, horizontal polarity and vertical polarity
    // flags.
    v.interlaced = r[14] & 1;
    v.hPol = r[14] & 2;
    v.vPol = r[14] & 4;
}

float tarvo_it6602::pixelClock(int slot) {
    uint8_t c[3] = {}, osc[2] = {}, ratio = 0;
    // The counters sit in bank 2. The bank goes back to 0 before any early return, so later bank-0
    // accesses stay valid.
    chgbank_it6602(slot, 2);
    bool ok = bus_ && bus_->i2c_read(0, dev_[slot & 3].addr, kClockCount, c, 3) &&
              bus_->i2c_read(0, dev_[slot & 3].addr, kOscCount, osc, 2);
    chgbank_it6602(slot, 0);
    if (!ok) return 0;
    // c[1] supplies bits 12..19, c[2] bits 4..11 and the top nibble of c[0] bits 0..3. Example:
    // {0x50, 0x24, 0x5E} gives 147456 + 1504 + 5 = 148965, which returns 148.965.
    uint32_t count = c[1] * 4096u + c[2] * 16u + c[0] / 16u;
    if (count) return count / 1000.0f;
    // A zero count falls back to the ratio register. A ratio of 0, or a failed read, returns 0
    // instead of dividing by zero.
    if (!hdmirxrd(slot, kClockRatio, ratio) || ratio == 0) return 0;
    int measured = osc[0] | osc[1] << 8;
    // A count more than a tenth away from the crystal's nominal value is a
    // bad measurement; use the nominal one instead.
    int oscCount = measured > kNominalOsc * 9 / 10 && measured < kNominalOsc * 11 / 10
                       ? measured
                       : kNominalOsc;
    // Example: the nominal count with ratio 100 gives 48696/400*255/100/10 ≈ 31.04.
    return static_cast<float>(oscCount / 400.0 * 255.0 / ratio / 10.0);
}

void tarvo_it6602::it6602_Get_Hdmi(int slot) {
    slot &= 3;
    HDMI_INFO current;
    reports_.get(slot, current);
    // With no signal, the timing fields are zeroed while valid stays 1.
    if (current.nosignal == 1) {
        reports_.update(slot, [](HDMI_INFO& r) {
            r.Hact = r.Hsync = r.Hback = r.Hpol = r.Htotal = 0;
            r.Vact = r.Vsync = r.Vback = r.Vpol = r.Vtotal = 0;
            r.pfreq = 0;
            r.type = r.datamode = r.lane = r.ip = 0;
            r.valid = 1;
        });
        return;
    }
    const VideoInfo& v = dev_[slot].vid;
    // The clock is measured before the update, so the update callback only copies values.
    float pclk = pixelClock(slot);
    reports_.update(slot, [&](HDMI_INFO& r) {
        r.Hact = v.hAct;
        r.Hsync = v.hSync;
        r.Hback = v.hBack;
        r.Htotal = v.hTotal;
        r.Vact = v.vAct;
        r.Vsync = v.vSync;
        r.Vback = v.vBack;
        r.Vtotal = v.vTotal;
        r.ip = v.interlaced ? 1 : 0;
        r.type = r.datamode = r.lane = 0;
        r.Hpol = r.Vpol = 1;
        r.pfreq = pclk;
        r.valid = 1;
    });
}

void tarvo_it6602::show_vid_info(int slot) {
    HDMI_INFO r;
    // Nothing is printed when the slot's report cannot be fetched.
    if (!reports_.get(slot & 3, r)) return;
    debugPrint("\t Hact   :%d\n", r.Hact);
    debugPrint("\t Hsync  :%d\n", r.Hsync);
    debugPrint("\t Hback  :%d\n", r.Hback);
    debugPrint("\t Htotal :%d\n", r.Htotal);
    debugPrint("\t Vact   :%d\n", r.Vact);
    debugPrint("\t Vsync  :%d\n", r.Vsync);
    debugPrint("\t Vback  :%d\n", r.Vback);
    debugPrint("\t Vtotal :%d\n", r.Vtotal);
    debugPrint("\t PCLK   :%f\n", r.pfreq);
    debugPrint("\t type   :%s %s\n", "IT6602", r.datamode ? "DDR" : "SDR");
    debugPrint("\t mode   :%s\n", r.ip ? "Interlaced" : "Progressive");
    debugPrint("\t signal :%s\n", r.nosignal ? "No signal" : "Normal");
}
