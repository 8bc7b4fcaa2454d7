/*
 * Simulates the FPGA behind one chip select: transfer() decodes a command word and then a data
 * phase into register accesses (readReg/writeReg) or RAM bank accesses. Reset and reload are
 * noticed lazily: every entry point calls checkReset/checkReload, and leaving either state calls
 * powerOn, which clears registers, banks and queues. Transmits copy a bank to the card chains of
 * the selected ports. Answers go to per-buffer receive queues, at once or through pending_ after a
 * port's delay, and present() copies each queue's head into its receive bank. The recursive mutex
 * lets locked back doors reach the same checks that the pad callbacks trigger.
 */
#include "hal/sim/fpga_model.h"

#include <cstring>

#include "hal/chips/fpga_screen_regs.h"
#include "hal/chips/fpga_sdi_regs.h"
#include "hal/sim/pad_lines.h"
#include "hal/soc_registers.h"

namespace hal::sim {
namespace {
using namespace hal::soc::pads;

// Bits 4 and 7 of this register are computed at each read rather than stored.
constexpr int kRegIrqStatus = 22;
constexpr int kRegTraining = 3;
constexpr int kRegLinkLock = 40;
// One bit per port that has cards, e.g. cards on ports 0 and 2 read 0x05.
constexpr int kRegLink = 128;
constexpr int kRegBufferStatus = 129;
constexpr int kRegBufferControl = 130;
constexpr int kRegReplyFlags = 131;
constexpr int kRegPortSelect = 132;
// Each buffer k's last byte index is split: the low 8 bits go in its own register, bits 8-9 go at
// bits 2k..2k+1 of the shared high register.
constexpr int kRegTxHigh = 27;
constexpr int kRegRxHigh = 25;
constexpr int kTxLow[4] = {26, 134, 136, 138};
constexpr int kRxLow[4] = {24, 133, 135, 137};
constexpr int kMeasureAt = 116;  // bank 1: measured input width, height, clock
constexpr int kRegControl = 23;  // bit 6: take the block of bank 50, or reload
constexpr uint8_t kReloadBit = 0x40;
constexpr int kHeaderBank = 10;  // update header: bit 6 then reloads the configuration

// Both top bits of register 3, which the driver writes as plain storage; forced bits do not count
// here because regs_ is read directly.
bool trained(const uint8_t* regs) { return (regs[kRegTraining] & 0xC0) == 0xC0; }
}  // namespace

FpgaModel::FpgaModel(int unit, std::shared_ptr<PadLines> pads, FpgaBehaviour behaviour,
                     std::vector<std::shared_ptr<CardChain>> ports)
    : unit_(unit), pads_(std::move(pads)), behaviour_(behaviour), ports_(std::move(ports)) {
    // Missing ports get empty chains, so every index below kPorts is valid for linkBits() and
    // startTransmit().
    while (ports_.size() < kPorts)
        ports_.push_back(
            std::make_shared<CardChain>(static_cast<int>(ports_.size()), 0, CardFaults{}));
    powerOn();
}

void FpgaModel::wireInterrupt() {
    // A weak pointer keeps the pad callbacks from owning the model, and they do nothing once it is
    // gone; shared_from_this() needs the model to be owned by a shared_ptr already.
    std::weak_ptr<FpgaModel> self = shared_from_this();
    // The interrupt level is worked out afresh each time the pad is read, so it follows queued
    // answers and link changes.
    pads_->driveInput(soc::kWindowBase + (unit_ ? kFpga1Irq : kFpga0Irq), [self]() -> uint32_t {
        auto model = self.lock();
        return model && model->interruptPending() ? 1u : 0u;
    });
    // The reset line acts when it moves, whether or not the bus is used meanwhile.
    pads_->watch(soc::kWindowBase + (unit_ ? kFpga1Rst : kFpga0Rst), [self](uint32_t) {
        if (auto model = self.lock()) model->inReset();
    });
}

void FpgaModel::powerOn() {
    // Forced bits, counters and the reset, reload and pulse counts are not touched here, so they
    // survive resets and reloads.
    std::memset(regs_, 0, sizeof regs_);
    uint8_t version[4];
    std::memcpy(version, behaviour_.version, sizeof version);
    // Without a whole configuration in its flash the logic does nothing at all.
    configured_ = !configuration_ || configuration_(version);
    if (configured_) {
        // When unconfigured, every register stays zero.
        for (int i = 0; i < 4; ++i) regs_[28 + i] = version[i];
        regs_[7] = 0x01;
        regs_[fpga_screen::kBrightness] = fpga_screen::kFullBrightness;
    }
    // Banks are created zeroed on demand by bank(), so clearing the map blanks all RAM.
    banks_.clear();
    for (auto& q : rx_) q.clear();
    pending_.clear();
    haveCommand_ = false;
    linkChanged_ = false;
    headerLoaded_ = false;
    reloading_ = false;
}

bool FpgaModel::checkReset() {
    // The check is level-based: while the pad is asserted every entry point reports reset and does
    // nothing else.
    if (pads_->asserted(unit_ ? kFpga1Rst : kFpga0Rst)) {
        wasInReset_ = true;
        return true;
    }
    // The first check after the pad is released counts the pulse and starts the logic over.
    if (wasInReset_) {
        // Leaving reset reloads the logic: registers and RAM start over.
        wasInReset_ = false;
        ++resets_;
        powerOn();
    }
    return false;
}

bool FpgaModel::checkReload() {
    if (!reloading_) return false;
    // Until the reload time has passed the logic answers nothing; the first check after that
    // powers it on, which also clears headerLoaded_ and the stored reload bit.
    if (std::chrono::steady_clock::now() < reloadDone_) return true;
    reloading_ = false;
    powerOn();
    return false;
}

uint8_t FpgaModel::linkBits() const {
    uint8_t bits = 0;
    for (int p = 0; p < kPorts; ++p)
        if (ports_[static_cast<size_t>(p)]->count() > 0) bits |= static_cast<uint8_t>(1u << p);
    return bits;
}

uint8_t FpgaModel::readReg(int r) {
    uint8_t v = regs_[r];
    switch (r) {
        case kRegIrqStatus:
            // Bits 7, 4 and 3 of the stored value are dropped, so these bits never echo what the
            // driver wrote.
            v &= static_cast<uint8_t>(~0x98);
            if (regs_[kRegTraining] & 0x80) v |= 0x10;                 // training done
            if (trained(regs_) && behaviour_.videoPresent) v |= 0x80;  // video link locked
            break;
        case kRegLinkLock:
            v = trained(regs_) && behaviour_.videoPresent ? 0x1C : 0x00;
            break;
        case kRegLink:
            v = linkBits();
            // Reading the link register acknowledges a link change and removes that cause of the
            // interrupt.
            linkChanged_ = false;
            break;
        case kRegBufferStatus:
            v = 0;
            // Bit 2k is set for each non-empty receive queue, e.g. answers waiting in buffers 0
            // and 2 read 0x11.
            for (int k = 0; k < 4; ++k)
                if (!rx_[k].empty()) v |= static_cast<uint8_t>(1u << (2 * k));
            break;
        case 144:
        case 145:
            v = 0;
            break;
        default:
            break;
    }
    // A bit that is both forced set and forced clear reads 0.
    return static_cast<uint8_t>((v | forceSet_[r]) & ~forceClear_[r]);
}

void FpgaModel::writeReg(int r, uint8_t value, uint8_t mask) {
    // Only masked bits change; the rest of the register keeps its value.
    uint8_t act = value & mask;
    switch (r) {
        case kRegBufferControl:
            // Self-clearing actions: bits 0-3 release a receive buffer, 4-7 start a transmit.
            for (int k = 0; k < 4; ++k) {
                if (act & (1u << k) && !rx_[k].empty()) {
                    rx_[k].pop_front();
                    // Releasing a buffer shows the next queued answer, if any, in its bank.
                    present(k);
                }
            }
            for (int k = 0; k < 4; ++k)
                if (act & (0x10u << k)) startTransmit(k);
            return;
        case kRegControl:
            // A reload starts only on a 0-to-1 change of the stored bit and only after bank 10 was
            // written; the bit is not stored then. Otherwise the bit is stored, which acknowledges
            // the bank 50 block.
            if ((act & kReloadBit) && !(regs_[r] & kReloadBit) && headerLoaded_) {
                reloading_ = true;
                reloadDone_ = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(behaviour_.reloadMs);
                ++reloads_;
                return;
            }
            regs_[r] = static_cast<uint8_t>((regs_[r] & ~mask) | act);
            return;
        case fpga_sdi::kSerialiserReset: {
            uint8_t next = static_cast<uint8_t>((regs_[r] & ~mask) | act);
            // A pulse counts when bit 0 is written 0 and later written 1, both with bit 0 in the
            // mask; writing 1 twice counts nothing.
            if ((mask & 1) && !(next & 1)) sdiResetHeld_ = true;
            if ((mask & 1) && (next & 1) && sdiResetHeld_) {
                sdiResetHeld_ = false;
                ++sdiResetPulses_;
            }
            regs_[r] = next;
            return;
        }
        case 146:
        case kRegLink:
        case kRegBufferStatus:
        case 144:
        case 145:
            return;  // read-only or no ports behind them
        default:
            regs_[r] = static_cast<uint8_t>((regs_[r] & ~mask) | act);
    }
}

void FpgaModel::present(int k) {
    // The bank shows the head of the queue only; answers behind it wait their turn.
    if (rx_[k].empty()) return;
    const auto& f = rx_[k].front();
    Bank& b = bank(2 + 2 * k);
    // A frame longer than the 4096-byte bank is cut short.
    size_t n = f.size() < b.size() ? f.size() : b.size();
    std::memcpy(b.data(), f.data(), n);
    // For example, a 300-byte frame gives a last index of 299 = 0x12B: 0x2B in the low register
    // and 1 in buffer k's two high bits.
    uint32_t last = static_cast<uint32_t>(n - 1);
    regs_[kRxLow[k]] = static_cast<uint8_t>(last & 0xFF);
    regs_[kRegRxHigh] = static_cast<uint8_t>((regs_[kRegRxHigh] & ~(3u << (2 * k))) |
                                             (((last >> 8) & 3u) << (2 * k)));
    // The reply flag is only ever set here; the driver clears it through an ordinary masked write.
    regs_[kRegReplyFlags] |= static_cast<uint8_t>(1u << k);
}

void FpgaModel::startTransmit(int k) {
    // Length is the stored last index plus one, so 1 to 1024 bytes are taken from transmit bank
    // 3+2k.
    uint32_t length = ((((regs_[kRegTxHigh] >> (2 * k)) & 3u) << 8) | regs_[kTxLow[k]]) + 1;
    std::vector<uint8_t> frame(bank(3 + 2 * k).begin(), bank(3 + 2 * k).begin() + length);
    counters_.framesSent++;
    auto now = std::chrono::steady_clock::now();
    // Buffer k feeds ports 2k and 2k+1, and only those selected in register 132; with six ports,
    // buffer 3 reaches none.
    for (int p = 2 * k; p < 2 * k + 2 && p < kPorts; ++p) {
        if (!(regs_[kRegPortSelect] & (1u << p))) continue;
        CardChain& chain = *ports_[static_cast<size_t>(p)];
        int delay = chain.faults().delayMs;
        for (auto& answer : chain.receive(frame.data(), frame.size())) {
            counters_.answersQueued++;
            if (delay > 0) {
                // Delayed answers are stamped with a due time and moved later by deliverDue().
                pending_.push_back({now + std::chrono::milliseconds(delay), k, std::move(answer)});
            } else {
                rx_[k].push_back(std::move(answer));
                // An answer is presented only if it became the queue head, so an answer already
                // shown in the bank is not overwritten.
                if (rx_[k].size() == 1) present(k);
            }
        }
    }
}

void FpgaModel::deliverDue() {
    auto now = std::chrono::steady_clock::now();
    // Answers that are due move in the order they were queued; the rest stay pending.
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->due > now) {
            ++it;
            continue;
        }
        rx_[it->buffer].push_back(std::move(it->frame));
        if (rx_[it->buffer].size() == 1) present(it->buffer);
        it = pending_.erase(it);
    }
}

void FpgaModel::transfer(const uint8_t* tx, uint8_t* rx, size_t length) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The reset and reload checks come first because they may power the logic on; when the logic
    // is not answering, rx is left untouched.
    if (checkReset() || checkReload() || !configured_ || behaviour_.silent || length == 0) return;
    if (!pads_->asserted(unit_ ? kSpiSel1 : kSpiSel0)) return;
    // A command phase of any length other than 4 bytes is ignored.
    if (!pads_->asserted(unit_ ? kFpga1Cmd : kFpga0Cmd)) {
        // Command phase: one 4-byte word, least significant byte first.
        if (length == 4) {
            command_ =
                tx[0] | (uint32_t(tx[1]) << 8) | (uint32_t(tx[2]) << 16) | (uint32_t(tx[3]) << 24);
            haveCommand_ = true;
            counters_.transactions++;
        }
        return;
    }
    if (!haveCommand_) return;
    // Each command is good for one data phase only.
    haveCommand_ = false;
    // Due answers are delivered before decoding, so buffer status and receive banks are current
    // for this access.
    deliverDue();
    bool read = command_ & 1;
    // Command bits: bit 0 read, bits 1-4 type, bits 8-15 bank. For type 2, bits 16-23 are the
    // register and 24-31 the mask, e.g. 0xFF160005 reads register 22.
    int type = (command_ >> 1) & 0x0F;
    int number = (command_ >> 8) & 0xFF;
    if (type == 2) {
        int r = (command_ >> 16) & 0xFF;
        uint8_t mask = static_cast<uint8_t>(command_ >> 24);
        // A register access uses only the first data byte.
        if (read)
            rx[0] = readReg(r);
        else
            writeReg(r, tx[0], mask);
        return;
    }
    if (type != 1) return;
    // A 12-bit start address; bytes past the bank's end are dropped on write and left untouched in
    // rx on read.
    uint32_t address = (command_ >> 16) & 0x0FFF;
    // Any write to bank 10 counts as a loaded update header and arms the reload bit.
    if (!read && number == kHeaderBank) headerLoaded_ = true;
    Bank& b = bank(number);
    for (size_t i = 0; i < length; ++i) {
        uint32_t at = address + static_cast<uint32_t>(i);
        if (at >= b.size()) break;
        if (read)
            rx[i] = b[at];
        else
            b[at] = tx[i];
    }
    if (read && number == 1) {
        // The measurement words belong to the logic: a trained video link
        // measures its input there, without a picture they read zero.
        uint8_t m[8] = {};
        if (behaviour_.videoPresent && trained(regs_)) {
            const uint32_t words[3] = {behaviour_.videoWidth, behaviour_.videoHeight,
                                       behaviour_.videoMeasure};
            // Layout at 116: width and height as 16-bit little-endian words, then the 32-bit clock
            // measurement.
            for (int i = 0; i < 2; ++i) {
                m[2 * i] = static_cast<uint8_t>(words[i]);
                m[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
            }
            for (int i = 0; i < 4; ++i) m[4 + i] = static_cast<uint8_t>(words[2] >> (8 * i));
        }
        for (size_t i = 0; i < length; ++i) {
            uint32_t at = address + static_cast<uint32_t>(i);
            // Only bytes inside this read are overwritten. They are also stored in the bank, so
            // ram() shows them later.
            if (at >= kMeasureAt && at < kMeasureAt + 8) rx[i] = b[at] = m[at - kMeasureAt];
        }
    }
}

void FpgaModel::setCards(int p, int count) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // An out-of-range port throws from at().
    CardChain& chain = *ports_.at(static_cast<size_t>(p));
    // Only a change between no cards and some cards raises the interrupt: 3 to 5 does not, 3 to 0
    // does.
    if ((chain.count() > 0) != (count > 0)) linkChanged_ = true;
    chain.setCount(count);
}

void FpgaModel::setBehaviour(const FpgaBehaviour& b) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // A new version shows only at the next power-on, reset or reload.
    behaviour_ = b;
}

void FpgaModel::forceBits(int r, uint8_t set, uint8_t clear) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    forceSet_[r & 0xFF] = set;
    forceClear_[r & 0xFF] = clear;
}

uint8_t FpgaModel::reg(int r) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return regs_[r & 0xFF];
}

std::vector<uint8_t> FpgaModel::ram(int number, uint32_t address, size_t length) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::vector<uint8_t> out(length, 0);
    Bank& b = bank(number);
    // Bytes past the bank's end come back as zero; reading a bank that does not exist yet creates
    // it zeroed.
    for (size_t i = 0; i < length && address + i < b.size(); ++i) out[i] = b[address + i];
    return out;
}

bool FpgaModel::interruptPending() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (checkReset() || checkReload() || !configured_ || behaviour_.silent) return false;
    // Polling the interrupt pad also moves delayed answers that are due into their queues.
    deliverDue();
    if (linkChanged_) return true;
    for (auto& q : rx_)
        if (!q.empty()) return true;
    return false;
}

void FpgaModel::setConfigurationSource(ConfigurationSource source) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    configuration_ = std::move(source);
    // Powering on at once applies the new source, so one that finds no whole image leaves the
    // logic unconfigured straight away.
    powerOn();
}

bool FpgaModel::inReset() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return checkReset();
}

bool FpgaModel::carriesPicture() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Training bits read from stored registers, so an unconfigured logic, whose registers stay
    // zero, reports no picture.
    return !checkReset() && !checkReload() && trained(regs_);
}

int FpgaModel::resets() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Checking first counts a release that no entry point has noticed yet.
    checkReset();
    return resets_;
}

bool FpgaModel::reloading() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return checkReload();
}

int FpgaModel::reloads() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return reloads_;
}

int FpgaModel::sdiResetPulses() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return sdiResetPulses_;
}

FpgaModel::Counters FpgaModel::counters() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return counters_;
}

void FpgaModel::resetCounters() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    counters_ = Counters();
}

}  // namespace hal::sim
