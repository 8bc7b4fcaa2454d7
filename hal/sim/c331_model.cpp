/*
 * Simulates a C331 chip behind an SPI bus. transfer decodes byte pairs into register reads and
 * writes, addressed within a bank chosen by a bank-select register. Writes to bank 4 drive a
 * serial-flash interface whose contents live in a file (or in memory when no file opens), stored
 * inverted. Other writes are logged and stored, and some also latch input measurements, start a
 * freeze clock or dump the registers to a file. One mutex guards all state: transfer and the
 * public accessors take it, and the helpers they call run under it.
 */
#include "hal/sim/c331_model.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "hal/chips/c331_regs.h"

namespace hal::sim {
namespace r = c331reg;

// The flash file stores every byte inverted: a fresh (sparse, zero) file then
// reads as an erased chip (0xFF) without writing 32 MiB up front.
C331Model::C331Model(std::string flashPath, uint32_t flashSize)
    : flashPath_(std::move(flashPath)), flashSize_(flashSize) {
    // -1 marks a channel that is not frozen.
    frozenAtMs_.fill(-1);
    // These two registers are preset, so they read these values before anything has been written
    // to them.
    regs_[r::bankOf(r::kChipId)][r::addressOf(r::kChipId)] = r::kChipIdValue;
    regs_[r::bankOf(r::kSflDtCtl)][r::addressOf(r::kSflDtCtl)] = r::kDtCtlWEmpty;
    // With no path, or when the open fails, the flash is held in memory as zero stored bytes,
    // which read as erased.
    if (!flashPath_.empty()) fd_ = ::open(flashPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) memory_.assign(flashSize_, 0);
}

C331Model::~C331Model() {
    if (fd_ >= 0) ::close(fd_);
}

void C331Model::transfer(const uint8_t* tx, uint8_t* rx, size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Bytes come in pairs. The first carries the address in its low 7 bits and the write flag in
    // bit 7, the second the data: 0x85 0x12 writes 0x12 to address 5, and 0x05 0x00 reads address
    // 5 into rx[i + 1]. A trailing odd byte is ignored and its rx byte left unchanged.
    for (size_t i = 0; i + 1 < length; i += 2) {
        ++frames_;
        uint8_t address = tx[i] & 0x7F;
        rx[i] = 0xFF;
        if (tx[i] & 0x80) {
            onWrite(address, tx[i + 1]);
            rx[i + 1] = 0xFF;
        } else {
            rx[i + 1] = onRead(address);
        }
    }
}

void C331Model::setRegisterDump(std::string path) {
    std::lock_guard<std::mutex> lock(mutex_);
    dumpPath_ = std::move(path);
}

// Writes the whole register array to a temporary file and renames it over the dump path, so the
// dump file is never seen half written. A failed step removes the temporary file and keeps the
// previous dump.
void C331Model::dumpRegisters() {
    if (dumpPath_.empty()) return;
    const std::string temp = dumpPath_ + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const char* data = reinterpret_cast<const char*>(regs_);
    size_t left = sizeof regs_;
    bool ok = true;
    // Partial writes continue until every byte is out, and a zero or negative return ends the loop
    // as a failure.
    while (left > 0 && ok) {
        ssize_t n = ::write(fd, data, left);
        ok = n > 0;
        if (ok) data += n, left -= static_cast<size_t>(n);
    }
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temp.c_str(), dumpPath_.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
}

void C331Model::connectInputs(SignalSource source) {
    std::lock_guard<std::mutex> lock(mutex_);
    inputs_ = std::move(source);
}

void C331Model::latchMeasurements() {
    // Stores `value` little-endian across the code's width, in the code's bank shifted by the port
    // number. The bank wraps at 256.
    auto put = [this](uint32_t code, int port, uint32_t value) {
        uint8_t* b = regs_[(r::bankOf(code) + port) & 0xFF];
        for (uint32_t i = 0; i < r::widthOf(code); ++i)
            b[r::addressOf(code) + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    for (int port = 0; port < r::kMeasPorts; ++port) {
        PortSignal s = inputs_ ? inputs_(port) : PortSignal{};
        // A port with no signal or with impossible timings reads all ones in every measurement
        // register.
        if (!s.present || s.hTotal <= 0 || s.vTotal <= 0 || s.periodCycles == 0) {
            for (uint32_t code : {r::kMeasHTotal, r::kMeasHAct, r::kMeasVTotal, r::kMeasVAct,
                                  r::kMeasPeriod, r::kMeasPolarity})
                put(code, port, 0xFFFFFFFF);
            continue;
        }
        // The totals and the period are stored minus one and the active counts as they are, so a
        // 2200-pixel line total reads 2199.
        put(r::kMeasHTotal, port, static_cast<uint32_t>(s.hTotal - 1));
        put(r::kMeasHAct, port, static_cast<uint32_t>(s.hAct));
        put(r::kMeasVTotal, port, static_cast<uint32_t>(s.vTotal - 1));
        put(r::kMeasVAct, port, static_cast<uint32_t>(s.vAct));
        put(r::kMeasPeriod, port, s.periodCycles - 1);
        // Bit 0 holds the horizontal polarity and bit 1 the vertical.
        put(r::kMeasPolarity, port, (s.hPositive ? 1u : 0u) | (s.vPositive ? 2u : 0u));
    }
}

uint32_t C331Model::latchedAddress() const {
    // A little-endian 32-bit address taken from bank 4.
    const uint8_t* b = &regs_[4][r::addressOf(r::kSflAddress)];
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

void C331Model::onWrite(uint8_t address, uint8_t value) {
    // The bank-select write is neither counted nor logged.
    if (address == r::kBankSelectAddress) {
        bank_ = value;
        return;
    }
    ++writes_;
    // The log keeps the recent past: a long run must not grow it without end.
    if (log_.size() >= kLogLimit) log_.erase(log_.begin(), log_.begin() + kLogLimit / 2);
    log_.push_back({bank_, address, value});
    uint8_t* bank = regs_[bank_];
    // Read-only registers are logged and counted but keep their value.
    if (bank_ == r::bankOf(r::kChipId) && address == r::addressOf(r::kChipId)) return;  // read-only
    if (bank_ >= r::bankOf(r::kMeasHTotal) && bank_ < r::bankOf(r::kMeasHTotal) + r::kMeasPorts)
        return;  // measurements are read-only
    if (bank_ == r::bankOf(r::kMeasureLatch) && address == r::addressOf(r::kMeasureLatch)) {
        bank[address] = value;
        // The write is stored, and a set latch bit copies the current input timings into the
        // measurement banks.
        if (value & r::kMeasureLatchOn) latchMeasurements();
        return;
    }
    // Outside bank 4 a write is plain storage, with a freeze check on every write and a register
    // dump when 1 is written to kRtct.
    if (bank_ != 4) {
        noteFreeze(address, value);
        bank[address] = value;
        if (bank_ == r::bankOf(r::kRtct) && address == r::addressOf(r::kRtct) && value == 1)
            dumpRegisters();
        return;
    }
    // Serial flash interface.
    const uint8_t mode = bank[r::addressOf(r::kSflMode)];
    if (address == r::addressOf(r::kSflData)) {
        // Data bytes are buffered up to one 256-byte page. Further bytes are dropped until the
        // page is programmed or a mode reset clears the buffer.
        if (pageBuffer_.size() < 256) pageBuffer_.push_back(value);
        return;
    }
    // Only the write of the address's top byte acts; the three lower bytes are stored by the plain
    // store at the end. A driver must therefore write the top byte last.
    if (address == r::addressOf(r::kSflAddress) + 3) {
        // The top byte completes a new address: in write mode the buffered
        // page is programmed at the previous address.
        bank[address] = value;
        if (mode == r::kSflModeReadWrite && !pageBuffer_.empty()) {
            flashProgram(programAddress_, pageBuffer_);
            pageBuffer_.clear();
        }
        // The new address is where the next buffered page will be programmed.
        programAddress_ = latchedAddress();
        return;
    }
    if (address == r::addressOf(r::kSflDtCtl)) {
        // Bit 0 starts a read at the latched address. Bits 0 and 7 of the written value are never
        // stored, and the stored kDtCtlWEmpty bit is kept whatever is written.
        if (value & 1) readPointer_ = latchedAddress();
        bank[address] = static_cast<uint8_t>((bank[address] & r::kDtCtlWEmpty) | (value & ~0x81));
        return;
    }
    if (address == r::addressOf(r::kSflCtl) && value == r::kSflCtlStartErase &&
        mode == r::kSflModeErase) {
        uint8_t cmd = bank[r::addressOf(r::kSflEraseCmd)];
        // The erase unit follows the stored erase command: 4 KiB, 32 KiB, or 64 KiB for any other
        // command. The latched address is rounded down to the unit, so 0x12345 with a 4 KiB erase
        // clears 0x12000 to 0x12FFF.
        uint32_t unit = cmd == r::kSflCmdErase4K    ? 0x1000
                        : cmd == r::kSflCmdErase32K ? 0x8000
                                                    : 0x10000;
        flashErase(latchedAddress() & ~(unit - 1), unit);
    }
    // A mode reset drops any page data not yet programmed. The write then falls through to the
    // plain store.
    if (address == r::addressOf(r::kSflMode) && value == r::kSflModeReset) pageBuffer_.clear();
    bank[address] = value;
}

int64_t C331Model::elapsedMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start_)
        .count();
}

void C331Model::noteFreeze(uint8_t address, uint8_t value) {
    // The input channel banks repeat every 16 banks; a freeze keeps the frame
    // of the moment it was set until the channel goes live again.
    const int first = static_cast<int>(r::bankOf(r::kIchFreeze));
    // A write in bank first + 2 * kChannelStride belongs to channel 2, and one in a bank between
    // strides is ignored.
    const int offset = bank_ - first;
    if (address != r::addressOf(r::kIchFreeze) || offset < 0 || offset % r::kChannelStride ||
        offset / r::kChannelStride >= r::kChannels)
        return;
    int64_t& at = frozenAtMs_[offset / r::kChannelStride];
    // Value 2 starts the clock only when the channel is not already frozen, so repeated freeze
    // writes keep the first time. Any other value clears it.
    if (value == 2 && at < 0) at = elapsedMs();
    if (value != 2) at = -1;
}

uint8_t C331Model::onRead(uint8_t address) {
    if (address == r::kBankSelectAddress) return bank_;
    // In bank 4 the flash data and status registers are computed on read rather than taken from
    // the array. Each data read advances the read pointer by one byte, and while stuck the status
    // reads report busy bits.
    if (bank_ == 4) {
        if (address == r::addressOf(r::kSflData)) return flashByte(readPointer_++);
        if (address == r::addressOf(r::kSflDtCtl))
            return stuck_ ? r::kDtCtlReadBusy : r::kDtCtlWEmpty;
        if (address == r::addressOf(r::kSflStat)) return stuck_ ? r::kStatEBusy | r::kStatWBusy : 0;
        if (address == r::addressOf(r::kSflRdsr)) return stuck_ ? r::kRdsrWip | r::kRdsrWel : 0;
    }
    return regs_[bank_][address];
}

uint8_t C331Model::flashByte(uint32_t address) const {
    // Addresses beyond the flash size read as erased (0xFF). A failed file read counts as a zero
    // stored byte, which also reads as 0xFF.
    if (address >= flashSize_) return 0xFF;
    uint8_t stored = 0;
    if (fd_ >= 0) {
        if (::pread(fd_, &stored, 1, address) != 1) stored = 0;
    } else {
        stored = memory_[address];
    }
    return static_cast<uint8_t>(~stored);
}

void C331Model::flashProgram(uint32_t address, const std::vector<uint8_t>& bytes) {
    // A page program wraps inside its 256-byte page and only clears bits.
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The byte position wraps within its 256-byte page: programming 4 bytes at 0x1FE writes
        // 0x1FE, 0x1FF, 0x100 and 0x101.
        uint32_t at = (address & ~0xFFu) | ((address + i) & 0xFF);
        if (at >= flashSize_) continue;
        // The new byte is the old byte AND the data, so bits only go from 1 to 0. It is stored
        // inverted: old 0xF0 programmed with 0x3C reads back 0x30.
        uint8_t stored = static_cast<uint8_t>(~(flashByte(at) & bytes[i]));
        if (fd_ >= 0) {
            // A failed file write stops the program there, and the bytes already written stay.
            if (::pwrite(fd_, &stored, 1, at) != 1) return;
        } else {
            memory_[at] = stored;
        }
    }
}

void C331Model::flashErase(uint32_t address, uint32_t length) {
    if (address >= flashSize_) return;
    // The range is cut at the end of the flash. Erasing writes zero stored bytes, which read back
    // as 0xFF.
    length = std::min(length, flashSize_ - address);
    if (fd_ >= 0) {
        std::vector<uint8_t> zeros(length, 0);
        if (::pwrite(fd_, zeros.data(), length, address) != static_cast<ssize_t>(length)) return;
    } else {
        std::fill(memory_.begin() + address, memory_.begin() + address + length, 0);
    }
}

// The indices are masked to 8 and 7 bits rather than checked.
uint8_t C331Model::reg(int bank, int address) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return regs_[bank & 0xFF][address & 0x7F];
}

uint32_t C331Model::value(uint32_t c, int bankOffset) const {
    std::lock_guard<std::mutex> lock(mutex_);
    uint32_t bank = (r::bankOf(c) + bankOffset) & 0xFF;
    uint32_t v = 0;
    // At most 4 bytes are read, little-endian, and the address wraps within the bank.
    for (uint32_t i = 0; i < r::widthOf(c) && i < 4; ++i)
        v |= uint32_t{regs_[bank][(r::addressOf(c) + i) & 0x7F]} << (8 * i);
    return v;
}

void C331Model::setReg(int bank, int address, uint8_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    regs_[bank & 0xFF][address & 0x7F] = value;
}

// Copied under one lock, so the registers, the clock reading and the freeze times all belong to
// the same moment.
C331Model::Snapshot C331Model::snapshot() const {
    Snapshot s;
    std::lock_guard<std::mutex> lock(mutex_);
    std::copy(&regs_[0][0], &regs_[0][0] + sizeof regs_, &s.regs[0][0]);
    s.nowMs = elapsedMs();
    s.frozenAtMs = frozenAtMs_;
    return s;
}

// The same decoding as value(), applied to the copy and without a lock.
uint32_t C331Model::Snapshot::value(uint32_t c, int bankOffset) const {
    uint32_t bank = (r::bankOf(c) + bankOffset) & 0xFF;
    uint32_t v = 0;
    for (uint32_t i = 0; i < r::widthOf(c) && i < 4; ++i)
        v |= uint32_t{regs[bank][(r::addressOf(c) + i) & 0x7F]} << (8 * i);
    return v;
}

std::vector<C331Model::Write> C331Model::log() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

void C331Model::clearLog() {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.clear();
}

uint64_t C331Model::frames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}

uint64_t C331Model::registerWrites() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
}

void C331Model::clearCounters() {
    std::lock_guard<std::mutex> lock(mutex_);
    frames_ = 0;
    writes_ = 0;
}

// Only the bank-4 status reads change; the flash contents and the way writes work are not
// affected.
void C331Model::setFlashStuck(bool stuck) {
    std::lock_guard<std::mutex> lock(mutex_);
    stuck_ = stuck;
}

// Reads through the same inverted storage as the chip, so bytes never programmed give 0xFF.
std::vector<uint8_t> C331Model::flashRead(uint32_t address, uint32_t length) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint8_t> out(length);
    for (uint32_t i = 0; i < length; ++i) out[i] = flashByte(address + i);
    return out;
}

}  // namespace hal::sim
