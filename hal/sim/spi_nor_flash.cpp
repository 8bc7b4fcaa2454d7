/*
 * Models an SPI NOR flash whose cells live in a file mapped into memory, so writes made over the
 * bus are written straight to that file. transfer() decodes one chip-select frame at a time: the
 * opcode in tx[0], a big-endian 24-bit address in tx[1..3] where the command takes one, and the
 * reply in rx from the first byte after opcode, address and dummy bytes. Erase and program require
 * the write-enable latch, clear it and start a busy window; until that window ends, only status
 * reads are answered. The back doors share the same mutex and the same lazily opened mapping, but
 * they skip the latch and the busy window.
 */
#include "hal/sim/spi_nor_flash.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace hal::sim {
namespace {
constexpr uint8_t kWriteEnable = 0x06;
constexpr uint8_t kWriteDisable = 0x04;
constexpr uint8_t kReadStatus = 0x05;
constexpr uint8_t kRead = 0x03;
constexpr uint8_t kFastRead = 0x0B;
constexpr uint8_t kPageProgram = 0x02;
constexpr uint8_t kErase4k = 0x20;
constexpr uint8_t kErase32k = 0x52;
constexpr uint8_t kErase64k = 0xD8;
constexpr uint8_t kReadUid = 0x4B;

// Reads bytes 1 to 3 as a big-endian address; for example, tx {0x03, 0x12, 0x34, 0x56} gives
// 0x123456.
uint32_t address24(const uint8_t* tx) {
    return (uint32_t(tx[1]) << 16) | (uint32_t(tx[2]) << 8) | tx[3];
}
}  // namespace

SpiNorFlash::SpiNorFlash(std::string file, std::array<uint8_t, 8> uid, FlashBehaviour behaviour,
                         Selected selected)
    : file_(std::move(file)), uid_(uid), behaviour_(behaviour), selected_(std::move(selected)) {}

SpiNorFlash::~SpiNorFlash() {
    if (cells_) ::munmap(cells_, kSize);
    if (fd_ >= 0) ::close(fd_);
}

// The file is made on first use, so a board that never touches its flash
// costs nothing; a new file reads as an erased chip.
bool SpiNorFlash::ensureOpen() {
    if (cells_) return true;
    fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return false;
    struct stat st {};
    // A file of any size other than kSize, including a file just created at size zero, counts as
    // fresh and is reset to an erased chip plus the factory image; a failed fstat leaves it as it
    // is.
    bool fresh = ::fstat(fd_, &st) == 0 && st.st_size != static_cast<off_t>(kSize);
    if (fresh && ::ftruncate(fd_, kSize) != 0) return false;
    void* p = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) return false;
    cells_ = static_cast<uint8_t*>(p);
    if (fresh) {
        std::memset(cells_, 0xFF, kSize);
        // The factory image is applied only here, so setFactoryImage has an effect only before the
        // first open of a fresh file.
        std::copy_n(factoryImage_.begin(), std::min<size_t>(factoryImage_.size(), kSize), cells_);
    }
    return true;
}

bool SpiNorFlash::busy() const {
    return behaviour_.busyForever || std::chrono::steady_clock::now() < busyUntil_;
}

void SpiNorFlash::transfer(const uint8_t* tx, uint8_t* rx, size_t length) {
    // The select check runs before the lock and the counters, so frames sent while the chip is
    // deselected leave no trace and rx is left untouched.
    if (length == 0 || (selected_ && !selected_())) return;  // not on the bus: MISO floats
    std::lock_guard<std::mutex> lock(mutex_);
    counters_.transfers++;
    counters_.bytesMoved += length;
    // The counters are already updated, so a frame still counts when the file cannot be opened.
    if (!ensureOpen()) return;
    const uint8_t op = tx[0];
    if (op == kReadStatus) {
        counters_.statusReads++;
        // Status bit 0 is write-in-progress and bit 1 is the write-enable latch; every byte after
        // the opcode repeats it, and rx[0] is left alone.
        uint8_t status = static_cast<uint8_t>((busy() ? 0x01 : 0) | (writeEnabled_ ? 0x02 : 0));
        for (size_t i = 1; i < length; ++i) rx[i] = status;
        return;
    }
    // Status is handled above, so it stays readable during the busy window; WREN and WRDI are
    // dropped here like any other command.
    if (busy()) return;  // a chip in write-in-progress ignores everything else
    using std::chrono::microseconds;
    auto now = std::chrono::steady_clock::now();
    switch (op) {
        case kWriteEnable:
            writeEnabled_ = true;
            break;
        case kWriteDisable:
            writeEnabled_ = false;
            break;
        case kRead:
        case kFastRead: {
            // Fast read has one dummy byte after the address, so its data starts at byte 5 instead
            // of 4; a read past the end wraps to address 0.
            size_t skip = op == kRead ? 4 : 5;
            if (length < skip) break;
            uint32_t a = address24(tx);
            for (size_t i = skip; i < length; ++i) rx[i] = cells_[(a + (i - skip)) % kSize];
            break;
        }
        case kReadUid:
            // Four dummy bytes follow the opcode, so the 8 id bytes fill rx[5..12]; bytes beyond
            // 12 are left unset.
            for (size_t i = 5; i < length && i < 13; ++i) rx[i] = uid_[i - 5];
            break;
        case kErase4k:
        case kErase32k:
        case kErase64k: {
            if (!writeEnabled_ || length < 4) break;
            uint32_t unit = op == kErase4k ? 0x1000 : op == kErase32k ? 0x8000 : 0x10000;
            // The address is rounded down to its unit; for example, a 32 KiB erase at 0x12345
            // clears 0x10000 to 0x17FFF.
            uint32_t a = address24(tx) & ~(unit - 1);
            std::memset(cells_ + a % kSize, 0xFF, unit);
            writeEnabled_ = false;
            busyUntil_ = now + microseconds(op == kErase4k ? behaviour_.sectorEraseUs
                                                           : behaviour_.blockEraseUs);
            break;
        }
        case kPageProgram: {
            if (!writeEnabled_ || length < 4) break;
            uint32_t a = address24(tx) % kSize;
            uint32_t page = a & ~0xFFu;
            size_t n = length - 4;
            // More than a page wraps onto the page's start: only the last 256 count.
            size_t first = n > 256 ? n - 256 : 0;
            for (size_t i = first; i < n; ++i) {
                uint32_t at = page | ((a + i) & 0xFF);
                // AND can only clear bits, so programming over a cell that is not erased cannot
                // bring a 0 back to 1.
                cells_[at] &= tx[4 + i];
            }
            if (behaviour_.failVerify && n > 0) {
                // A weak cell: the page's first byte keeps its lowest programmed bit at 1.
                uint8_t& c = cells_[page | (a & 0xFF)];
                // ~c & (c + 1) isolates the lowest 0 bit, and OR sets it; for example, 0x00
                // becomes 0x01, and 0xFF stays 0xFF.
                c = static_cast<uint8_t>(c | (~c & (c + 1)));
            }
            counters_.bytesProgrammed += n - first;
            writeEnabled_ = false;
            busyUntil_ = now + microseconds(behaviour_.pageProgramUs);
            break;
        }
        default:
            break;
    }
}

void SpiNorFlash::poke(uint32_t address, const std::vector<uint8_t>& data) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ensureOpen()) return;
    // Plain assignment, not AND, so poke can set bits back to 1 without an erase; it ignores the
    // latch and the busy window.
    for (size_t i = 0; i < data.size(); ++i) cells_[(address + i) % kSize] = data[i];
}

void SpiNorFlash::setFactoryImage(std::vector<uint8_t> image) {
    std::lock_guard<std::mutex> lock(mutex_);
    factoryImage_ = std::move(image);
}

void SpiNorFlash::peek(uint32_t address, uint8_t* out, size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ensureOpen()) {
        // An unopenable file reads as an erased chip.
        std::memset(out, 0xFF, length);
        return;
    }
    for (size_t i = 0; i < length; ++i) out[i] = cells_[(address + i) % kSize];
}

void SpiNorFlash::setBehaviour(const FlashBehaviour& b) {
    std::lock_guard<std::mutex> lock(mutex_);
    behaviour_ = b;
}

SpiNorFlash::Counters SpiNorFlash::counters() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return counters_;
}

void SpiNorFlash::resetCounters() {
    std::lock_guard<std::mutex> lock(mutex_);
    counters_ = Counters();
}

}  // namespace hal::sim
