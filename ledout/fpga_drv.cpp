/*
 * Drives the sending card's SPI bus: it opens the four SPI nodes and the SoC pad window, steers
 * the shared bus with pad lines and runs flash commands over it. Flash operations go through
 * FlashBracket, which takes Utils::_spi_mutex, selects one flash and releases the lines when it
 * leaves scope. fpgaCommand steers the lines for logic access but leaves the mutex to its caller.
 * ensureBoard reruns attachBoard whenever the board generation changes, and stuck_ makes a flash
 * that timed out cost only one time-out.
 */
#include "ledout/fpga_drv.h"

#include <unistd.h>

#include <QMutexLocker>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/global.h"
#include "core/log_msg.h"
#include "core/utils.h"
#include "hal/board.h"
#include "hal/soc_registers.h"

using namespace hal::soc::pads;

namespace {
constexpr uint8_t kWriteEnable = 0x06;
constexpr uint8_t kReadStatus = 0x05;
constexpr uint8_t kPageProgram = 0x02;
constexpr uint8_t kFastRead = 0x0B;
constexpr uint8_t kReadUid = 0x4B;
constexpr uint8_t kEraseOpcode[3] = {0x20, 0x52, 0xD8};
constexpr uint32_t kSpiSpeedHz = 10000000;
}  // namespace

// Selects one flash for the SoC and releases every line again when done.
class fpga_drv::FlashBracket {
public:
    // The mutex is taken in the initializer list, before any line moves. The other select is
    // released before this one is asserted, so the two are never asserted together here.
    FlashBracket(fpga_drv& drv, int target)
        : drv_(drv), a_(target == kFlashA), lock_(&Utils::_spi_mutex) {
        drv_.ensureBoard();
        drv_.setLine(a_ ? kSpiSel1 : kSpiSel0, kPadReleased);
        drv_.setLine(a_ ? kSpiSel0 : kSpiSel1, kPadAsserted);
        drv_.setLine(a_ ? kFlash0Acc : kFlash1Acc, kPadAsserted);
        fd = drv_.flashNode(target);
    }
    // lock_ is declared last and destroyed last, so the mutex is still held while this body
    // releases the lines.
    ~FlashBracket() {
        drv_.setLine(a_ ? kFlash0Acc : kFlash1Acc, kPadReleased);
        drv_.setLine(kSpiSel1, kPadReleased);
        drv_.setLine(kSpiSel0, kPadReleased);
    }
    FlashBracket(const FlashBracket&) = delete;
    FlashBracket& operator=(const FlashBracket&) = delete;
    int fd;

private:
    fpga_drv& drv_;
    bool a_;
    QMutexLocker lock_;
};

// Returns -1 for an index outside 0..3 or a node that will not open; the null node then makes
// SPI_Transfer refuse it. A failed configure is only printed, and the index is still returned.
int fpga_drv::initialize_vbyne1(int index) {
    std::lock_guard<std::recursive_mutex> lock(attachMutex_);
    if (index < 0 || index >= kNodes) return -1;
    nodes_[index] = hal::board().openSpi(index + 1);
    if (!nodes_[index]) {
        std::printf("can't open /dev/spidev32766.%d\n", index + 1);
        return -1;
    }
    if (g_debugSwitch == 0xFE) std::printf("\n fpga_drv SPI - Open Succeed. Start Init SPI...");
    std::string failures;
    if (!nodes_[index]->configure(3, 8, kSpiSpeedHz, &failures))
        std::printf("%s", failures.c_str());
    return index;
}

bool fpga_drv::mapRegisterWindow() {
    std::lock_guard<std::recursive_mutex> lock(attachMutex_);
    window_ = hal::board().openRegisterWindow();
    if (!window_ || !window_->map(hal::soc::kWindowBase, hal::soc::kWindowLength)) {
        // Without a window, setLine writes nothing and line reads 0 until a later attach maps one.
        window_.reset();
        return false;
    }
    return true;
}

void fpga_drv::attachBoard() {
    std::lock_guard<std::recursive_mutex> lock(attachMutex_);
    generation_ = hal::boardGeneration();
    // Stuck flags are cleared, since the new board's flashes have not timed out.
    for (auto& s : stuck_) s = false;
    for (int i = 0; i < kNodes; ++i) initialize_vbyne1(i);
    mapRegisterWindow();
}

void fpga_drv::ensureBoard() {
    std::lock_guard<std::recursive_mutex> lock(attachMutex_);
    // generation_ starts at 0 and generations at 1, so the first call always attaches.
    if (generation_ != hal::boardGeneration()) attachBoard();
}

void fpga_drv::setLine(uint32_t offset, uint32_t value) {
    std::lock_guard<std::recursive_mutex> lock(attachMutex_);
    if (window_) window_->write32(offset, value);
}

uint32_t fpga_drv::line(uint32_t offset) {
    std::lock_guard<std::recursive_mutex> lock(attachMutex_);
    ensureBoard();
    return window_ ? window_->read32(offset) : 0;
}

int fpga_drv::SPI_Transfer(int fd, const uint8_t* tx, uint8_t* rx, size_t len) {
    if (fd < 0 || fd >= kNodes || !nodes_[fd]) {
        std::printf("can't send spi message\n: no such device\n");
        return -1;
    }
    // Counts transfers that then fail as well.
    transfers_++;
    bytesMoved_ += len;
    if (!nodes_[fd]->transfer(tx, rx, len)) {
        std::printf("can't send spi message\n: %s\n", std::strerror(errno));
        return -1;
    }
    return static_cast<int>(len);
}

int fpga_drv::SPI_Transfer_Write(int fd, const uint8_t* tx, size_t len) {
    return SPI_Transfer(fd, tx, nullptr, len);
}

int fpga_drv::FPGA_SPI_WAIT_BUSY(int fd) {
    // A page program takes tens to hundreds of microseconds, an erase
    // milliseconds: poll once at once, then back off instead of spinning.
    bool stuck = fd >= 0 && fd < kNodes && stuck_[fd];
    // A stuck flash gets a deadline of now, so it is polled once, and a success clears its flag.
    // Pauses grow 10, 20, 40 … 640, 1280 µs and then stay at 1280.
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(stuck ? 0 : kBusyLimitMs);
    useconds_t pause = 10;
    for (;;) {
        uint8_t tx[2] = {kReadStatus, 0xFF};
        uint8_t rx[2] = {0xFF, 0xFF};
        // Bit 0 of the status byte is write-in-progress; a failed transfer counts as busy.
        if (SPI_Transfer(fd, tx, rx, 2) > 0 && !(rx[1] & 0x01)) {
            if (stuck) stuck_[fd] = false;
            return 1;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // Only the first time-out is logged.
            if (!stuck) {
                writeLogMsg(
                    1, QString("sending-card flash %1 stays busy, operations abandoned").arg(fd));
                std::printf("fpga_drv: flash %d busy time-out\n", fd);
                std::fflush(stdout);
                if (fd >= 0 && fd < kNodes) stuck_[fd] = true;
            }
            return 0;
        }
        ::usleep(pause);
        if (pause < 1000) pause *= 2;
    }
}

int fpga_drv::FPGA_SPI_FLASH_VBYONE_ERASE(int target, uint32_t start, int kind, uint32_t count) {
    if (kind < 0 || kind > 2) return 0;
    // The range check counts 4 KiB sectors: start 2040, kind 2, count 1 ends at 2056, past 2048
    // sectors, and is refused.
    uint64_t end = start + static_cast<uint64_t>(count) * sectorsPerUnit(kind);
    if (end > kSectorCount) return 0;
    FlashBracket bus(*this, target);
    if (!FPGA_SPI_WAIT_BUSY(bus.fd)) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Unit i starts at (start + i * sectorsPerUnit) * 4096: start 16, kind 1, i 1 gives
        // 0x18000, whose low byte is 0.
        uint32_t a = start * kSectorSize + i * sectorsPerUnit(kind) * kSectorSize;
        uint8_t we = kWriteEnable;
        SPI_Transfer_Write(bus.fd, &we, 1);
        if (!FPGA_SPI_WAIT_BUSY(bus.fd)) return 0;
        uint8_t cmd[4] = {kEraseOpcode[kind], static_cast<uint8_t>(a >> 16),
                          static_cast<uint8_t>(a >> 8), 0x00};
        SPI_Transfer_Write(bus.fd, cmd, 4);
        if (!FPGA_SPI_WAIT_BUSY(bus.fd)) return 0;
    }
    return 1;
}

int fpga_drv::FPGA_SPI_FLASH_VBYONE_WRITE(int target, uint32_t address, uint8_t* buffer,
                                          uint32_t len) {
    if (len == 0 || static_cast<uint64_t>(address) + len > kFlashSize) return 0;
    FlashBracket bus(*this, target);
    // Each page goes out as header + data from one buffer: the four bytes in
    // front of the page's data take the header.
    uint32_t done = 0;
    while (done < len) {
        uint32_t a = address + done;
        // Pages never cross a 256-byte boundary: address 0x1F0 with 48 bytes goes out as 16 bytes,
        // then 32 from 0x200.
        uint32_t room = kPageSize - (a % kPageSize);
        uint32_t n = len - done < room ? len - done : room;
        uint8_t* head = buffer + done;  // data of this page start at head + 4
        // The header overwrites the four bytes before this page's data, which belong to the page
        // already sent.
        head[0] = kPageProgram;
        head[1] = static_cast<uint8_t>(a >> 16);
        head[2] = static_cast<uint8_t>(a >> 8);
        head[3] = static_cast<uint8_t>(a);
        uint8_t we = kWriteEnable;
        SPI_Transfer_Write(bus.fd, &we, 1);
        SPI_Transfer_Write(bus.fd, head, n + 4);
        if (!FPGA_SPI_WAIT_BUSY(bus.fd)) return 0;
        done += n;
    }
    return 1;
}

int fpga_drv::FPGA_SPI_FLASH_VBYONE_READ(int target, uint32_t address, uint32_t len, uint8_t* out) {
    if (len == 0 || static_cast<uint64_t>(address) + len > kFlashSize) return 0;
    FlashBracket bus(*this, target);
    // Each piece carries a fast-read header of opcode, three address bytes and a dummy, so data
    // start at rx + 5; at most 2048 data bytes go per transfer.
    std::vector<uint8_t> tx(kReadPiece + 5, 0xFF), rx(kReadPiece + 5);
    for (uint32_t done = 0; done < len; done += kReadPiece) {
        uint32_t n = len - done < kReadPiece ? len - done : kReadPiece;
        uint32_t a = address + done;
        tx[0] = kFastRead;
        tx[1] = static_cast<uint8_t>(a >> 16);
        tx[2] = static_cast<uint8_t>(a >> 8);
        tx[3] = static_cast<uint8_t>(a);
        tx[4] = 0x00;
        std::memset(rx.data(), 0xFF, n + 5);
        SPI_Transfer(bus.fd, tx.data(), rx.data(), n + 5);
        std::memcpy(out + done, rx.data() + 5, n);
    }
    return 1;
}

void fpga_drv::FPGA_SPI_FLASH_SSTF016B_RD_UID(int target, uint8_t* out) {
    FlashBracket bus(*this, target);
    // Opcode and four dummy bytes, then eight clocks that return the id.
    uint8_t tx[13] = {kReadUid, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t rx[13];
    std::memset(rx, 0xFF, sizeof rx);
    SPI_Transfer(bus.fd, tx, rx, sizeof tx);
    std::memcpy(out, rx + 5, 8);
}

// Unit 0 uses node 0 and every other unit node 1. The command line is released while the four
// command bytes go out low byte first, then asserted for the data phase. With len 0 only the
// command is sent; rx is prefilled with 0xFF.
void fpga_drv::fpgaCommand(int unit, uint32_t word, const uint8_t* tx, uint8_t* rx, size_t len) {
    ensureBoard();
    bool a = unit == 0;
    setLine(a ? kFpga0Cmd : kFpga1Cmd, kPadReleased);
    setLine(a ? kSpiSel0 : kSpiSel1, kPadAsserted);
    setLine(a ? kSpiSel1 : kSpiSel0, kPadReleased);
    uint8_t cmd[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                      static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
    int fd = a ? 0 : 1;
    SPI_Transfer_Write(fd, cmd, 4);
    setLine(a ? kFpga0Cmd : kFpga1Cmd, kPadAsserted);
    if (rx) std::memset(rx, 0xFF, len);
    if (len) SPI_Transfer(fd, tx, rx, len);
    setLine(kSpiSel0, kPadReleased);
    setLine(kSpiSel1, kPadReleased);
}
