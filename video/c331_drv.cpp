/*
 * Sends register reads and writes to the C331 over SPI: each register code yields a bank, an
 * address and a byte width, and write_C331 and read_C331 first switch the bank when it differs
 * from the cached one, then move the register one byte per two-byte frame, lowest byte first.
 * _c331_bnk_mutex keeps a bank switch together with its register frames, and _spi_mutex, always
 * taken inside it, guards each transfer. The device is opened again, and the bank cache forgotten,
 * after a board change.
 */
#include "video/c331_drv.h"

#include <QMutexLocker>
#include <cstdio>
#include <mutex>

#include "core/log_msg.h"
#include "core/utils.h"
#include "hal/board.h"
#include "hal/chips/c331_regs.h"

namespace {

constexpr int kC331ChipSelect = 0;  // "/dev/spidev32766.0"

std::mutex& idleMutex() {
    static std::mutex m;
    return m;
}
std::function<void()>& idleHook() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

c331_drv::c331_drv() {
    current_bank = -1;
    writeLogMsg(3, "====c331_drv::c331_drv()====");
}

void c331_drv::init_reg_acc_param() {
    QMutexLocker lock(&Utils::_c331_bnk_mutex);
    current_bank = -1;
    second_word = 0;
}

void c331_drv::setFpgaChipSelectIdle(std::function<void()> idle) {
    std::lock_guard<std::mutex> lock(idleMutex());
    idleHook() = std::move(idle);
}

// Called with _spi_mutex held. A new board (tests swap boards) means a new
// chip: the device is re-opened and the bank cache forgotten.
hal::SpiDevice* c331_drv::device() {
    uint64_t gen = hal::boardGeneration();
    // A failed set-up drops the device, so the next call tries to open it again; either way the
    // bank cache is reset.
    if (!spi_ || gen != generation_) {
        spi_ = hal::board().openSpi(kC331ChipSelect);
        // The chip samples on the rising edge with the clock idle high.
        std::string failures;
        if (spi_ && !spi_->configure(3, 8, 10000000, &failures)) {
            writeLogMsg(1, QString("scaler SPI set-up failed: %1").arg(failures.c_str()));
            spi_.reset();
        }
        generation_ = gen;
        current_bank = -1;
    }
    return spi_.get();
}

int c331_drv::initialize() {
    QMutexLocker bank(&Utils::_c331_bnk_mutex);
    QMutexLocker lock(&Utils::_spi_mutex);
    return device() ? kC331ChipSelect : -1;
}

int c331_drv::SPI_Transfer(int, const uint8_t* tx, uint8_t* rx, int len) {
    if (len <= 0) return -1;
    QMutexLocker lock(&Utils::_spi_mutex);
    {
        std::lock_guard<std::mutex> hook(idleMutex());
        // The hook runs under _spi_mutex just before the transfer, so no other scaler frame can
        // come between the two.
        if (idleHook()) idleHook()();
    }
    hal::SpiDevice* spi = device();
    bool ok = spi && spi->transfer(tx, rx, static_cast<size_t>(len));
    // Counted whether or not the transfer succeeded.
    frames_.fetch_add(1, std::memory_order_relaxed);
    if (!ok) std::perror("can't send spi message\n");
    return ok ? len : -1;
}

int c331_drv::SPI_Transfer_Write(int fd, const uint8_t* tx, int len) {
    return SPI_Transfer(fd, tx, nullptr, len);
}

// Called with _c331_bnk_mutex held: selects the register's bank unless it is
// the cached one.
void c331_drv::selectBank(int fd, uint32_t code, int bankOffset) {
    {
        // Re-check the device first so a board swap resets the cache before use.
        QMutexLocker spi(&Utils::_spi_mutex);
        device();
    }
    int32_t bank = static_cast<int32_t>((c331reg::bankOf(code) + bankOffset) & 0xFF);
    // The bank is masked to 0..255, so the −1 left by init_reg_acc_param or device() never matches
    // and forces the bank frame to be sent.
    if (bank != current_bank) {
        current_bank = bank;
        uint8_t frame[2] = {0x80 | c331reg::kBankSelectAddress, static_cast<uint8_t>(bank)};
        SPI_Transfer_Write(fd, frame, 2);
    }
}

void c331_drv::write_C331(int fd, uint32_t code, uint32_t value, int bankOffset) {
    QMutexLocker lock(&Utils::_c331_bnk_mutex);
    selectBank(fd, code, bankOffset);
    uint32_t address = c331reg::addressOf(code);
    for (uint32_t i = 0; i < c331reg::widthOf(code); ++i) {
        uint8_t frame[2] = {static_cast<uint8_t>(0x80 | ((address + i) & 0x7F)),
                            static_cast<uint8_t>(value & 0xFF)};
        SPI_Transfer_Write(fd, frame, 2);
        value >>= 8;
    }
}

uint32_t c331_drv::read_C331(int fd, uint32_t code, int bankOffset) {
    QMutexLocker lock(&Utils::_c331_bnk_mutex);
    selectBank(fd, code, bankOffset);
    uint32_t value = 0;
    uint32_t address = c331reg::addressOf(code);
    for (uint32_t i = 0; i < c331reg::widthOf(code); ++i) {
        uint8_t tx[2] = {static_cast<uint8_t>((address + i) & 0x7F), 0xFF};
        uint8_t rx[2] = {0, 0};
        SPI_Transfer(fd, tx, rx, 2);
        // Only the first four bytes fit the result; wider registers are still read in full, but
        // the extra bytes are dropped.
        if (i < 4) value |= uint32_t{rx[1]} << (8 * i);
    }
    return value;
}

// Bits outside `mask` keep the value read back: old 0xF0, value 0x0F and mask 0x0C give 0xFC.
void c331_drv::write_c331_mask(int fd, uint32_t code, uint32_t value, uint32_t mask,
                               int bankOffset) {
    uint32_t old = read_C331(fd, code, bankOffset);
    write_C331(fd, code, (old & ~mask) | (value & mask), bankOffset);
}
