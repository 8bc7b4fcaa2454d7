/*
 * Models the video side of the board: a set of input sources, the I2C switch and expander, four
 * EDID memories, the HDMI receivers and two transmitters, all attached to bus 0 of the SimBoard.
 * Input state lives in one SimInputs, shared by the receivers and the scaler callback; a watcher
 * thread reloads it from inputs.json whenever the file changes, and each apply bumps a generation
 * counter. Receivers rebuild their status and timing registers before every byte read, and a new
 * generation raises their video-changed event. Several chips answer one address, and SwitchedChip
 * passes each access to the slot picked by the switch's last control byte. Each EDID memory is
 * writable only while its expander bit is set.
 */
#include "hal/sim/video_chips.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "common/regular_file.h"
#include "hal/sim/sim_board.h"

namespace hal::sim {

namespace {
// How often the inputs file is looked at where folder events cannot be had.
constexpr int kInputsPollMs = 200;
}  // namespace

// ---------------------------------------------------------------- sources

SimInputs::SimInputs(const std::vector<InputConfig>& initial) {
    // A later entry for the same port replaces an earlier one.
    for (const auto& in : initial) ports_[in.port] = in;
}

InputConfig SimInputs::get(int port) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = ports_.find(port);
    if (it != ports_.end()) return it->second;
    // An unknown port gets a default InputConfig that carries only its port number.
    InputConfig none;
    none.port = port;
    return none;
}

void SimInputs::apply(const std::vector<InputConfig>& changes) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& in : changes) ports_[in.port] = in;
    }
    // The bump happens outside the lock and after every change is stored, so a receiver that sees
    // the new generation also reads the new configs; even an apply with no real change raises the
    // video-changed event.
    ++generation_;
}

SourceTiming timingFor(const InputConfig& in) {
    SourceTiming t;
    // No signal or any non-positive size or rate yields a default timing, which the receivers
    // treat as no video because its refresh is not above 0.
    if (!in.signal || in.width <= 0 || in.height <= 0 || in.refresh <= 0) return t;
    t.hAct = in.width;
    t.vAct = in.height;
    t.refresh = in.refresh;
    t.interlaced = in.interlaced;
    // Blanking is chosen by size: widths of 3840 and up get one set, exactly 1280x720 another, and
    // every other mode, 1920x1080 included, the third.
    if (in.width >= 3840) {
        t.hFront = 176, t.hSync = 88, t.hBack = 296;
        t.vFront = 8, t.vSync = 10, t.vBack = 72;
    } else if (in.width == 1280 && in.height == 720) {
        t.hFront = 110, t.hSync = 40, t.hBack = 220;
        t.vFront = 5, t.vSync = 5, t.vBack = 20;
    } else {
        t.hFront = 88, t.hSync = 44, t.hBack = 148;
        t.vFront = 4, t.vSync = 5, t.vBack = 36;
    }
    return t;
}

// ---------------------------------------------------------------- switch, expander

bool I2cSwitchModel::write(const uint8_t* data, size_t length) {
    if (length == 0) return true;
    // Only the last byte of a write is kept, so a multi-byte write leaves the final control value.
    control_ = data[length - 1];
    return true;
}

bool I2cSwitchModel::read(uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) data[i] = control_;
    return true;
}

int I2cSwitchModel::selectedSlot() const {
    // Only these single-bit control values pick a slot; zero, several bits or any other bit select
    // nothing.
    switch (control_.load()) {
        case 0x02:
            return 0;
        case 0x04:
            return 1;
        case 0x08:
            return 2;
        case 0x20:
            return 3;
        default:
            return -1;
    }
}

bool ExpanderModel::write(const uint8_t* data, size_t length) {
    if (length == 0) return true;
    // The value is stored before the lock; the lock guards only the history.
    value_ = data[length - 1];
    std::lock_guard<std::mutex> lock(mutex_);
    history_.push_back(value_);
    // Once past 1024 entries, the oldest 512 are dropped, which keeps the newer half.
    if (history_.size() > 1024) history_.erase(history_.begin(), history_.begin() + 512);
    return true;
}

bool ExpanderModel::read(uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) data[i] = value_;
    return true;
}

std::vector<uint8_t> ExpanderModel::history() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return history_;
}

// ---------------------------------------------------------------- EDID memory

EdidEepromModel::EdidEepromModel(std::string file, std::function<bool()> writable)
    : file_(std::move(file)), writable_(std::move(writable)) {
    bytes_.fill(0xFF);  // a blank part
    if (file_.empty()) return;
    std::ifstream f(file_, std::ios::binary);
    std::array<uint8_t, 256> stored;
    // A missing file or one shorter than 256 bytes leaves the memory blank; a longer file supplies
    // only its first 256 bytes.
    if (f.read(reinterpret_cast<char*>(stored.data()), stored.size()) &&
        f.gcount() == static_cast<std::streamsize>(stored.size()))
        bytes_ = stored;
}

bool EdidEepromModel::write(const uint8_t* data, size_t length) {
    if (length == 0) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    address_ = data[0];
    // A lone address byte sets the read pointer even when writes are refused.
    if (length == 1) return true;  // address set for a following read
    // Refusal comes after the address is latched and before any byte changes, and the bus sees
    // false.
    if (writable_ && !writable_()) return false;
    // Writes wrap within their 8-byte page; for example, address 0x0E with three data bytes fills
    // 0x0E, 0x0F, then 0x08.
    uint8_t page = address_ & 0xF8;
    for (size_t i = 1; i < length; ++i) {
        bytes_[page | (address_ & 7)] = data[i];
        address_ = static_cast<uint8_t>(page | ((address_ + 1) & 7));
    }
    ++pageWrites_;
    // Each write is saved to the file at once, along with pokes and setContents.
    save();
    return true;
}

bool EdidEepromModel::read(uint8_t* data, size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++reads_;
    for (size_t i = 0; i < length; ++i) data[i] = bytes_[address_++];
    return true;
}

std::array<uint8_t, 256> EdidEepromModel::contents() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
}

void EdidEepromModel::setContents(const std::array<uint8_t, 256>& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    bytes_ = bytes;
    save();
}

void EdidEepromModel::poke(int offset, uint8_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    bytes_[offset & 0xFF] = value;
    save();
}

// Replaced whole, so a reader of the file never sees half a memory.
void EdidEepromModel::save() {
    if (file_.empty()) return;
    std::string temp = file_ + ".new";
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes_.data()), bytes_.size());
        // If the temporary file cannot be written, the old file stays as it was.
        if (!f) return;
    }
    // rename replaces the target in one step, so the old file is swapped for the new one whole.
    std::rename(temp.c_str(), file_.c_str());
}

// ---------------------------------------------------------------- banked registers

bool BankedRegisterChip::write(const uint8_t* data, size_t length) {
    if (length == 0) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    index_ = data[0];
    for (size_t i = 1; i < length; ++i) {
        // The bank-select register is always reached through bank 0, whatever bank is selected, so
        // the application can switch banks from any bank.
        int b = index_ == kBankSelect ? 0 : bank();
        if (index_ == kBankSelect)
            regs_[0][kBankSelect] = data[i];
        else
            afterWrite(b, index_, data[i]);
        ++index_;
    }
    return true;
}

bool BankedRegisterChip::read(uint8_t* data, size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < length; ++i) {
        int b = index_ == kBankSelect ? 0 : bank();
        // The hook runs before each byte, so a model can rebuild live registers the moment they
        // are read.
        beforeRead(b, index_);
        data[i] = regs_[b][index_];
        ++index_;
    }
    return true;
}

uint8_t BankedRegisterChip::reg(int bank, uint8_t index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The bank is masked to the four banks the register array holds.
    return regs_[bank & 3][index];
}

void BankedRegisterChip::setReg(int bank, uint8_t index, uint8_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    regs_[bank & 3][index] = value;
}

namespace {
// Timing block shared by both receivers (bank 0 from 0xA0), little-endian.
void putTiming(uint8_t* r, const SourceTiming& t, int hDivide) {
    auto put16 = [&](int at, int v) {
        r[at] = v & 0xFF;
        r[at + 1] = (v >> 8) & 0xFF;
    };
    // Horizontal values are divided per pixel lane; vertical values never are.
    put16(0xA0, t.hTotal() / hDivide);
    put16(0xA2, t.hAct / hDivide);
    put16(0xA4, t.hSync / hDivide);
    put16(0xA6, t.hBack / hDivide);
    put16(0xA8, t.vTotal());
    put16(0xAA, t.vAct);
    r[0xAC] = static_cast<uint8_t>(t.vSync);
    r[0xAD] = static_cast<uint8_t>(t.vBack);
    // Bit 0 marks interlace, and 0x06 sets both sync polarities positive.
    r[0xAE] = static_cast<uint8_t>((t.interlaced ? 1 : 0) | 0x06);  // both polarities positive
}
}  // namespace

// ---------------------------------------------------------------- IT6602
//
// Bank 0: 0x00-0x03 identity 54 49 02 68; 0x04 events (write 1 to clear:
// bit 0 video changed, bits 4/5 equaliser pending on port 0/1); 0x05 bit 0
// soft reset; 0x10 status (bit 0 +5V, bit 1 clock, bit 2 video stable);
// 0x12 hot-plug lines; 0x20/0x21 equaliser; 0x51 port select; 0x53 outputs;
// 0x9A clock ratio; 0xA0-0xAE timing; 0xC0 set-up. Bank 2: 0xC0-0xC2 pixel
// clock count (kHz), 0xC8-0xC9 reference oscillator count.

It6602Model::It6602Model(std::shared_ptr<SimInputs> inputs, int port)
    : inputs_(std::move(inputs)), port_(port) {
    const uint8_t id[4] = {0x54, 0x49, 0x02, 0x68};
    for (int i = 0; i < 4; ++i) at(0, i) = id[i];
    powerOn();
}

// Identity bytes are not touched, so a soft reset keeps them.
void It6602Model::powerOn() {
    at(0, 0x04) = 0;
    at(0, 0x12) = 0x03;  // hot-plug asserted on both ports
    at(0, 0x51) = 0;
    at(0, 0x53) = 0;
    at(0, 0xC0) = 0;
    at(2, 0xC8) = 48696 & 0xFF;
    at(2, 0xC9) = 48696 >> 8;
    // An all-ones seen_ does not match the current generation, so the first read after power-on or
    // a reset raises the video-changed event.
    seen_ = ~0ull;
}

bool It6602Model::hotPlug() const { return reg(0, 0x12) & 1; }

void It6602Model::afterWrite(int b, uint8_t index, uint8_t value) {
    if (b == 0 && index == 0x04) {
        // Each 1 written clears that event bit; a written 0 leaves its bit as it was.
        at(0, 0x04) &= static_cast<uint8_t>(~value);
    } else if (b == 0 && index == 0x05 && (value & 1)) {
        ++resets_;
        // A soft reset is counted and not stored, so register 0x05 never holds bit 0.
        powerOn();
    } else {
        at(b, index) = value;
    }
}

void It6602Model::beforeRead(int, uint8_t) { refresh(); }

void It6602Model::refresh() {
    InputConfig in = inputs_->get(port_);
    SourceTiming t = timingFor(in);
    bool hpd = at(0, 0x12) & 1;
    bool plugged = in.signal;
    // Video counts as stable only with +5V present, hot-plug asserted and a usable timing.
    bool stable = plugged && hpd && t.refresh > 0;
    uint8_t status = static_cast<uint8_t>((plugged ? 1 : 0) | (stable ? 6 : 0));
    uint64_t gen = inputs_->generation();
    if (gen != seen_ || status != at(0, 0x10)) {
        at(0, 0x04) |= 0x01;
        // Bit 4 is set when +5V appears, going by the 0x10 still holding the previous status.
        if (plugged && !(at(0, 0x10) & 1)) at(0, 0x04) |= 0x10;
        seen_ = gen;
    }
    at(0, 0x10) = status;
    SourceTiming shown = stable ? t : SourceTiming{};
    uint8_t block[256] = {};
    putTiming(block, shown, 1);
    for (int i = 0xA0; i <= 0xAE; ++i) at(0, i) = block[i];
    uint32_t count = stable ? t.clockKHz() : 0;
    // The count is spread over three registers; for example, 148500 kHz (0x24414) gives 0xC1 =
    // 0x24, 0xC2 = 0x41 and 0xC0 = 0x40.
    at(2, 0xC1) = (count >> 12) & 0xFF;
    at(2, 0xC2) = (count >> 4) & 0xFF;
    at(2, 0xC0) = static_cast<uint8_t>((count & 0x0F) << 4);
    // Clock ratio for the fallback path: oscillator / 400 * 255 / (10 * MHz).
    double mhz = count / 1000.0;
    at(0, 0x9A) =
        mhz > 0 ? static_cast<uint8_t>(std::min(255.0, 48696 / 400.0 * 255 / (mhz * 10))) : 0;
}

// ---------------------------------------------------------------- iTE6805
//
// Bank 0: 0x00-0x03 identity 54 49 05 68, 0x04 revision; 0x05 events (write
// 1 to clear, bit 0 video changed); 0x13 status (bit 0 +5V, bit 1 clock, bit
// 2 video stable); 0x14 mode (bit 0 interlaced, bit 1 dual pixel); 0x1E
// hot-plug lines (low after power-on); 0xA0-0xAE timing (per pixel lane in
// dual-pixel mode); 0xB0-0xB2 pixel clock in kHz; 0xB3 lane code; 0xC0 bit 0
// V-by-One output on.

Ite6805Model::Ite6805Model(std::shared_ptr<SimInputs> inputs, int port)
    : inputs_(std::move(inputs)), port_(port) {
    const uint8_t id[5] = {0x54, 0x49, 0x05, 0x68, 0xA1};
    for (int i = 0; i < 5; ++i) at(0, i) = id[i];
}

bool Ite6805Model::hotPlug() const { return reg(0, 0x1E) & 1; }
bool Ite6805Model::vbyOneOn() const { return reg(0, 0xC0) & 1; }

void Ite6805Model::beforeRead(int, uint8_t) { refresh(); }

void Ite6805Model::afterWrite(int b, uint8_t index, uint8_t value) {
    if (b == 0 && index == 0x05) {
        // Each 1 written clears that event bit, and the value is not stored.
        at(0, 0x05) &= static_cast<uint8_t>(~value);  // events: write 1 to clear
        return;
    }
    // drops_ counts the writes that take hot-plug from high to low; any other write is stored as
    // given.
    if (b == 0 && index == 0x1E && (at(0, 0x1E) & 1) && !(value & 1)) ++drops_;
    at(b, index) = value;
}

void Ite6805Model::refresh() {
    InputConfig in = inputs_->get(port_);
    SourceTiming t = timingFor(in);
    bool hpd = at(0, 0x1E) & 1;
    bool stable = in.signal && hpd && t.refresh > 0;
    uint8_t status = static_cast<uint8_t>((in.signal ? 1 : 0) | (stable ? 6 : 0));
    uint64_t gen = inputs_->generation();
    if (gen != seen_ || status != at(0, 0x13)) {
        at(0, 0x05) |= 0x01;
        seen_ = gen;
    }
    at(0, 0x13) = status;
    // Dual-pixel mode starts above 300000 kHz, and then horizontal timing is reported per lane,
    // halved.
    bool dual = stable && t.clockKHz() > 300000;
    // The interlace bit follows the configured source even when the video is not stable.
    at(0, 0x14) = static_cast<uint8_t>((t.interlaced ? 1 : 0) | (dual ? 2 : 0));
    SourceTiming shown = stable ? t : SourceTiming{};
    uint8_t block[256] = {};
    putTiming(block, shown, dual ? 2 : 1);
    for (int i = 0xA0; i <= 0xAE; ++i) at(0, i) = block[i];
    uint32_t khz = stable ? t.clockKHz() : 0;
    at(0, 0xB0) = khz & 0xFF;
    at(0, 0xB1) = (khz >> 8) & 0xFF;
    at(0, 0xB2) = (khz >> 16) & 0xFF;
    // The lane code is 3 for dual-pixel, 2 for single and 0 without stable video.
    at(0, 0xB3) = stable ? (dual ? 3 : 2) : 0;
}

It66121Model::It66121Model() {
    const uint8_t id[4] = {0x54, 0x49, 0x12, 0x16};
    for (int i = 0; i < 4; ++i) at(0, i) = id[i];
    at(0, 0x0E) = 0x03;  // monitor attached, receiver sensed
    at(0, 0x04) = 0x3C;  // held in reset
    at(0, 0x61) = 0x30;  // front end powered down
    at(0, 0xC1) = 0x01;  // muted
}

// The output is on only when reset is released, register 0x70 is nonzero, the front end is powered
// up and the mute bit is clear.
bool It66121Model::outputOn() const {
    return reg(0, 0x04) == 0 && reg(0, 0x70) != 0 && reg(0, 0x61) == 0 && !(reg(0, 0xC1) & 1);
}

Sii9022Model::Sii9022Model() {
    setReg(0, 0x1A, 0x10);  // TMDS output powered down
    setReg(0, 0x1E, 0x03);  // power state D3
}

void Sii9022Model::afterWrite(int bank, uint8_t index, uint8_t value) {
    BankedRegisterChip::afterWrite(bank, index, value);
    // Writing 0 to index 0xC7, in any bank, latches register mode; after the write is stored, this
    // model never clears it.
    if (index == 0xC7 && value == 0x00) registerMode_ = true;
}

Sii9022Model::Output Sii9022Model::output() const {
    auto word = [&](uint8_t index) {
        return static_cast<int>(reg(0, index) | (reg(0, static_cast<uint8_t>(index + 1)) << 8));
    };
    Output o;
    // On needs register mode, power state D0 (low two bits zero) and TMDS power-down clear.
    o.on = registerMode_ && (reg(0, 0x1E) & 0x03) == 0 && !(reg(0, 0x1A) & 0x10);
    o.width = word(0x66) & 0x0FFF;
    o.height = word(0x68) & 0x07FF;
    // Registers 0x00 and 0x02 hold little-endian words; the rate word is divided by 100, so 6000
    // reads as 60.
    o.refresh = word(0x02) / 100;
    o.pixelClock = word(0x00);
    return o;
}

// ---------------------------------------------------------------- routing

I2cChipModel* SwitchedChip::target() const {
    int slot = switch_->selectedSlot();
    // With no slot selected, or an empty slot, reads and writes return false as from an absent
    // chip.
    return slot < 0 ? nullptr : slots_[slot].get();
}

bool SwitchedChip::write(const uint8_t* data, size_t length) {
    I2cChipModel* chip = target();
    return chip && chip->write(data, length);
}

bool SwitchedChip::read(uint8_t* data, size_t length) {
    I2cChipModel* chip = target();
    return chip && chip->read(data, length);
}

// ---------------------------------------------------------------- the whole side

C331Model::SignalSource VideoChips::scalerInputs() const {
    // The callback holds only a weak pointer, so it does not keep the inputs alive; once they are
    // gone, it reports no signal.
    std::weak_ptr<SimInputs> weak = inputs_;
    return [weak](int port) {
        C331Model::PortSignal out;
        // Maps scaler ports to receiver slots: port 0 to slot 2, port 1 to slot 1, port 2 to slot
        // 0 and port 5 to slot 3; ports 3 and 4 have no source.
        static const int kSlotOfPort[6] = {2, 1, 0, -1, -1, 3};
        auto inputs = weak.lock();
        if (!inputs || port < 0 || port > 5 || kSlotOfPort[port] < 0) return out;
        SourceTiming t = timingFor(inputs->get(kSlotOfPort[port]));
        if (t.refresh <= 0) return out;
        out.present = true;
        out.hTotal = t.hTotal();
        out.hAct = t.hAct;
        out.vTotal = t.vTotal();
        out.vAct = t.vAct;
        // The frame period in 27 MHz cycles; for example, 60 Hz gives 450000.
        out.periodCycles = static_cast<uint32_t>(27000000u / static_cast<uint32_t>(t.refresh));
        return out;
    };
}

VideoChips::VideoChips(SimBoard& board, const std::vector<InputConfig>& inputs,
                       const std::string& stateDir)
    : inputs_(std::make_shared<SimInputs>(inputs)),
      switch_(std::make_shared<I2cSwitchModel>()),
      expander_(std::make_shared<ExpanderModel>()),
      ite6805_(std::make_shared<Ite6805Model>(inputs_, 3)),
      it66121_(std::make_shared<It66121Model>()),
      sii9022_(std::make_shared<Sii9022Model>()),
      watchedFile_(stateDir + "/inputs.json") {
    // Each memory's write gate is read live from the expander, so a change of expander value takes
    // effect on the next write.
    static const uint8_t protectBits[4] = {0x02, 0x04, 0x08, 0x20};
    for (int s = 0; s < 4; ++s) {
        auto expander = expander_;
        uint8_t bit = protectBits[s];
        eeproms_[s] = std::make_shared<EdidEepromModel>(
            stateDir + "/edid" + std::to_string(s) + ".bin",
            [expander, bit] { return (expander->value() & bit) != 0; });
    }
    // The receivers' port numbers equal their switch slots: slots 0 to 2 for these three, and slot
    // 3 for the one built above.
    for (int s = 0; s < 3; ++s) it6602_[s] = std::make_shared<It6602Model>(inputs_, s);

    // The address constants are shifted right by one, taking the 8-bit bus form to the 7-bit
    // address; the switch answers at two addresses.
    board.attachI2cModel(0, kSwitchProbe >> 1, switch_);
    board.attachI2cModel(0, kSwitchSelect >> 1, switch_);
    board.attachI2cModel(0, kExpander >> 1, expander_);
    board.attachI2cModel(0, kEeprom >> 1,
                         std::make_shared<SwitchedChip>(
                             switch_, std::array<std::shared_ptr<I2cChipModel>, 4>{
                                          eeproms_[0], eeproms_[1], eeproms_[2], eeproms_[3]}));
    board.attachI2cModel(
        0, kIt6602 >> 1,
        std::make_shared<SwitchedChip>(switch_, std::array<std::shared_ptr<I2cChipModel>, 4>{
                                                    it6602_[0], it6602_[1], it6602_[2], nullptr}));
    board.attachI2cModel(
        0, kIte6805 >> 1,
        std::make_shared<SwitchedChip>(switch_, std::array<std::shared_ptr<I2cChipModel>, 4>{
                                                    nullptr, nullptr, nullptr, ite6805_}));
    board.attachI2cModel(0, kIt66121 >> 1, it66121_);
    board.attachI2cModel(0, kSii9022 >> 1, sii9022_);
    const size_t slash = watchedFile_.rfind('/');
    events_ = std::make_unique<FolderEvents>(
        slash == std::string::npos ? std::string(".") : watchedFile_.substr(0, slash),
        kInputsPollMs);
    // The thread starts last, after every model and the folder watcher exist, because watch() uses
    // them from the first loop.
    watcher_ = std::thread([this] { watch(); });
}

VideoChips::~VideoChips() {
    // Stopping the folder events makes wait() return false, which lets watch() leave its loop
    // before the join.
    events_->stop();
    if (watcher_.joinable()) watcher_.join();
}

namespace {

constexpr size_t kMaxInputsFileSize = 1 << 20;

// A FIFO or a device in place of the file is passed over: opening or reading
// it would stall the watcher.
bool readInputsFile(const std::string& path, std::vector<InputConfig>& out, std::string& error) {
    std::string text;
    // Reading one byte past the limit lets an oversized file be told apart from one of exactly 1
    // MiB.
    switch (readRegularFile(path, text, kMaxInputsFileSize + 1, &error)) {
        case FileRead::Ok:
            break;
        case FileRead::Missing:
            error = "removed while being read";
            return false;
        case FileRead::NotRegular:
            error = "not a regular file";
            return false;
        case FileRead::Failed:
            return false;
    }
    if (text.size() > kMaxInputsFileSize) {
        error = "larger than 1 MiB";
        return false;
    }
    return VideoChips::parseInputs(text, out, error);
}

}  // namespace

bool VideoChips::parseInputs(const std::string& text, std::vector<InputConfig>& out,
                             std::string& error) {
    return BoardConfig::inputsFromJson(text, out, error);
}

// Sleeps until the folder says the file was written or replaced, then
// compares its time stamp and size, so an event for an unchanged file does
// nothing (where folder events cannot be had, it looks every kInputsPollMs).
void VideoChips::watch() {
    struct Stamp {
        long long sec = -1, nsec = -1, size = -1;
        bool operator!=(const Stamp& o) const {
            return sec != o.sec || nsec != o.nsec || size != o.size;
        }
    } last;
    pthread_setname_np(pthread_self(), "sim-inputs");
    // With no slash, rfind gives npos, and npos + 1 is 0, so the whole path is the name.
    const std::string name = watchedFile_.substr(watchedFile_.rfind('/') + 1);
    do {
        struct stat st;
        Stamp now;
        if (::stat(watchedFile_.c_str(), &st) == 0)
            now = {static_cast<long long>(st.st_mtim.tv_sec),
                   static_cast<long long>(st.st_mtim.tv_nsec), static_cast<long long>(st.st_size)};
        // The file is read only when its time stamp or size changed; a bad file is reported once
        // per change, not on every event.
        if (now != last && now.size >= 0) {
            last = now;
            std::string error;
            std::vector<InputConfig> changes;
            if (readInputsFile(watchedFile_, changes, error)) {
                // The entries read are merged over the current ports, so a port the file leaves
                // out keeps its last config.
                inputs_->apply(changes);
            } else {
                std::fprintf(stderr, "simulated board: %s ignored: %s\n", watchedFile_.c_str(),
                             error.c_str());
            }
        } else if (now.size < 0) {
            // A vanished file resets the stamp, so the same file put back is read again.
            last = now;
        }
    } while (events_->wait(name));
}

}  // namespace hal::sim
