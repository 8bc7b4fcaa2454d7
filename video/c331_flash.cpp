// The serial flash behind the C331, reached through the chip's flash
// interface registers (bank 4).
#include <QMutexLocker>
#include <chrono>
#include <thread>

#include "core/global.h"
#include "core/log_msg.h"
#include "hal/chips/c331_regs.h"
#include "video/c331_manage.h"

namespace r = c331reg;

namespace {

// Flash progress messages print only when bit 7 of prnEn[6] is set.
bool flashPrint() { return (prnEn[6] & 0x80) != 0; }

// A serialised flash user: the protocol thread and the font upgrade may both
// reach the flash.
QMutex& flashMutex() {
    static QMutex m;
    return m;
}

}  // namespace

// The do/while(0) wrapper lets the macro stand as one statement after an unbraced if.
#define FLASH_PRINT(...)                           \
    do {                                           \
        if (flashPrint()) debugPrint(__VA_ARGS__); \
    } while (0)

// Writes the pin-function registers; the read, write and erase entry points each call this first.
void c331_manage::flashPreamble() {
    drv->write_C331(c331_fd, r::kPinFunc42, 0x55);
    drv->write_C331(c331_fd, r::kPinFunc3C, 0x300);
    drv->write_C331(c331_fd, r::kPinFunc3E, 0x300);
    drv->write_C331(c331_fd, r::kPinFunc45, 0x3FF);
    FLASH_PRINT("GIO setting OK.");
}

// Polls a status bit until it reaches the wanted state. The first polls run
// back to back (a healthy flash answers at once); after that the wait sleeps
// 1 ms between polls, up to `timeoutMs`, then gives up and logs it.
bool c331_manage::flashWait(uint32_t code, uint8_t bit, bool untilSet, int timeoutMs,
                            const char* what) {
    // With timeoutMs 50 and a stuck bit: the first 64 polls run without a wait or a deadline
    // check, then 1 ms sleeps follow until 50 ms from the start have passed, and the call returns
    // false.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (int polls = 0;; ++polls) {
        bool set = (drv->read_C331(c331_fd, code) & bit) != 0;
        if (set == untilSet) return true;
        if (polls >= 64) {
            if (std::chrono::steady_clock::now() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    FLASH_PRINT("%s Timeout Error!!. Please check the circumestance of Serial Flash.\n", what);
    writeLogMsg(1, QString("C331 serial flash: %1 time-out").arg(what));
    return false;
}

// Returns at once when the write-enable latch is already clear; otherwise it issues the
// write-disable command through the erase-command register, waits for the latch to drop, and stops
// the command whether or not the wait succeeded.
bool c331_manage::flashClearWel(int timeoutMs) {
    if (!(drv->read_C331(c331_fd, r::kSflRdsr) & r::kRdsrWel)) return true;
    FLASH_PRINT("B4_SFLRDSR WEL is 1, and have to clear WEL bit.");
    drv->write_C331(c331_fd, r::kSflEraseCmd, r::kSflCmdWrdi);
    drv->write_C331(c331_fd, r::kSflCtl, r::kSflCtlStartCommand);
    FLASH_PRINT("Serial Flash WRDI command process start.");
    bool ok = flashWait(r::kSflRdsr, r::kRdsrWel, false, timeoutMs, "B4_SFLRDSR WRDI");
    drv->write_C331(c331_fd, r::kSflCtl, 0);
    return ok;
}

// Writes the next page's address, then waits in turn for the write buffer to empty, the controller
// to stop writing, the flash to finish and the latch to clear; the && chain stops at the first
// time-out, so no later wait runs after a failed one.
bool c331_manage::pageFlush(uint32_t next) {
    drv->write_C331(c331_fd, r::kSflAddress, next);
    return flashWait(r::kSflDtCtl, r::kDtCtlWEmpty, true, kFlashPageTimeoutMs,
                     "B4_SFLDTCTL WEMPTY") &&
           flashWait(r::kSflStat, r::kStatWBusy, false, kFlashPageTimeoutMs, "B4_SFLSTAT WBUSY") &&
           flashWait(r::kSflRdsr, r::kRdsrWip, false, kFlashPageTimeoutMs, "B4_SFLRDSR WIP") &&
           flashClearWel(kFlashPageTimeoutMs);
}

// Starts one read at `address`, waits for it to finish, then pulls `length` bytes from the data
// register, one register read each. Returns 0, or 255 on a time-out, in which case buffer is left
// untouched; the address register is set back to `address` either way.
int c331_manage::read_flash(int, uint32_t address, uint32_t length, uint8_t* buffer) {
    QMutexLocker lock(&flashMutex());
    flashPreamble();
    drv->write_C331(c331_fd, r::kSflCtl, 0);
    drv->write_C331(c331_fd, r::kSflMode, r::kSflModeReset);
    drv->write_C331(c331_fd, r::kSflMode, r::kSflModeReadWrite);
    drv->write_C331(c331_fd, r::kSflReadCmd, r::kSflCmdFastRead4);
    drv->write_C331(c331_fd, r::kSflEnable, 1);
    drv->write_C331(c331_fd, r::kSflCtl, 0);
    drv->write_C331(c331_fd, r::kSflCtl2, 0);
    drv->write_C331(c331_fd, r::kSflAddress, address);
    drv->write_C331(c331_fd, r::kSflDtCtl, 1);
    bool ok =
        flashWait(r::kSflDtCtl, r::kDtCtlReadBusy, false, kFlashPageTimeoutMs, "B4_SFLDTCTL READ");
    drv->write_C331(c331_fd, r::kSflDtCtl, 0);
    if (ok) {
        for (uint32_t i = 0; i < length; ++i) {
            buffer[i] = static_cast<uint8_t>(drv->read_C331(c331_fd, r::kSflData));
            if ((i + 1) % 1024 == 0)
                FLASH_PRINT("#### %8u byte of %8u byte read finish. ###\n", i + 1, length);
        }
        FLASH_PRINT("#### %8u byte of %8u byte read finish. ###\n", length, length);
    }
    drv->write_C331(c331_fd, r::kSflAddress, address);
    return ok ? 0 : 255;
}

// Bytes go into the data register one at a time, and each time the next address reaches a 256-byte
// page boundary the page is flushed; a partial last page is flushed at the end. Address 0x1F0 with
// length 0x20 flushes at 0x200 after 16 bytes and again at 0x210. The first failed flush returns
// 255 and leaves the remaining bytes unwritten.
int c331_manage::write_flash(int, uint32_t address, uint32_t length, const uint8_t* data) {
    QMutexLocker lock(&flashMutex());
    flashPreamble();
    drv->write_C331(c331_fd, r::kSflMode, r::kSflModeReset);
    drv->write_C331(c331_fd, r::kSflCtl, 0);
    drv->write_C331(c331_fd, r::kSflMode, r::kSflModeReadWrite);
    drv->write_C331(c331_fd, r::kSflWrenCmd, r::kSflCmdWren);
    drv->write_C331(c331_fd, r::kSflRdsrCmd, r::kSflCmdRdsr);
    drv->write_C331(c331_fd, r::kSflProgCmd, r::kSflCmdPageProgram4);
    drv->write_C331(c331_fd, r::kSflEnable, 1);
    drv->write_C331(c331_fd, r::kSflCtl, 0);
    drv->write_C331(c331_fd, r::kSflCtl2, 0);
    drv->write_C331(c331_fd, r::kSflAddress, address);
    drv->write_C331(c331_fd, r::kSflAddress, address);
    for (uint32_t i = 0; i < length; ++i) {
        drv->write_C331(c331_fd, r::kSflData, data[i]);
        uint32_t next = address + i + 1;
        if (next % 256 == 0 && !pageFlush(next)) return 255;
        if ((i + 1) % 8192 == 0)
            FLASH_PRINT("#### %8u byte of %8u byte write finish. ###\n", i + 1, length);
    }
    if (length > 0 && (address + length) % 256 != 0 && !pageFlush(address + length)) return 255;
    return 0;
}

// Kind 0 picks 4 KB erases, kind 1 picks 32 KB, and any other value picks 64 KB. startSector is
// counted in 4 KB units, while the erases step by the chosen size: startSector 16, kind 1 and
// count 2 erase at 0x10000 and 0x18000.
int c331_manage::erase_flash(int, uint32_t startSector, uint32_t count, int kind) {
    QMutexLocker lock(&flashMutex());
    const uint8_t command = kind == 0   ? r::kSflCmdErase4K
                            : kind == 1 ? r::kSflCmdErase32K
                                        : r::kSflCmdErase64K;
    const uint32_t unit = kind == 0 ? 0x1000 : kind == 1 ? 0x8000 : 0x10000;
    flashPreamble();
    drv->write_C331(c331_fd, r::kSflCtl, 0);
    drv->write_C331(c331_fd, r::kSflMode, r::kSflModeReset);
    drv->write_C331(c331_fd, r::kSflMode, r::kSflModeErase);
    drv->write_C331(c331_fd, r::kSflEraseCmd, command);
    drv->write_C331(c331_fd, r::kSflWrenCmd, r::kSflCmdWren);
    drv->write_C331(c331_fd, r::kSflRdsrCmd, r::kSflCmdRdsr);
    drv->write_C331(c331_fd, r::kSflEnable, 1);
    for (uint32_t k = 0; k < count; ++k) {
        uint64_t at = uint64_t{startSector} * 0x1000 + uint64_t{k} * unit;
        if (at > 0xFFFFFFFFu) break;  // past the 4-byte address space
        drv->write_C331(c331_fd, r::kSflAddress, static_cast<uint32_t>(at));
        drv->write_C331(c331_fd, r::kSflCtl, r::kSflCtlStartErase);
        bool ok =
            flashWait(r::kSflStat, r::kStatEBusy, false, kFlashEraseTimeoutMs, "B4_SFLSTAT EBUSY");
        if (ok) FLASH_PRINT("B4_SFLSTAT EBUSY finish");
        ok = ok &&
             flashWait(r::kSflRdsr, r::kRdsrWip, false, kFlashEraseTimeoutMs, "B4_SFLRDSR WIP");
        if (ok) FLASH_PRINT("B4_SFLRDSR WIP finish");
        ok = ok && flashClearWel(kFlashEraseTimeoutMs);
        // The erase control is cleared even after a failed wait, before 255 is returned.
        drv->write_C331(c331_fd, r::kSflCtl, 0);
        if (!ok) return 255;
    }
    return 0;
}
