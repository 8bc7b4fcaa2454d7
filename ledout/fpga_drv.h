#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "hal/register_window.h"
#include "hal/spi_device.h"

// The sending card's SPI link: the four SPI nodes (FPGA A and B logic, their
// configuration flashes), the SoC pad lines that steer the shared bus, and the
// SPI NOR flash operations. A descriptor is the node's index (0..3), -1 when
// it could not be opened. Callers of the transfer routines hold
// Utils::_spi_mutex; the flash operations take it themselves.
class fpga_drv {
public:
    static constexpr uint32_t kFlashSize = 0x800000;
    static constexpr uint32_t kSectorSize = 4096;
    static constexpr uint32_t kSectorCount = kFlashSize / kSectorSize;
    static constexpr uint32_t kPageSize = 256;
    static constexpr uint32_t kReadPiece = 2048;
    static constexpr int kFlashA = 2;  // any other target selects flash B
    static constexpr int kNodes = 4;   // 0 FPGA A, 1 FPGA B, 2 flash A, 3 flash B
    static constexpr int kBusyLimitMs = 3000;

    // Erase kinds: 0 = 4 KiB sector, 1 = 32 KiB block, 2 = 64 KiB block.
    static uint32_t sectorsPerUnit(int kind) { return kind == 0 ? 1 : kind == 1 ? 8 : 16; }

    // Opens node `index` ("/dev/spidev32766.<index+1>": mode 3, 8 bits, 10 MHz).
    int initialize_vbyne1(int index);
    // Maps the SoC register window that holds the pad lines. false on failure.
    bool mapRegisterWindow();
    // Opens every node and the window again when another board was installed.
    void attachBoard();

    int SPI_Transfer(int fd, const uint8_t* tx, uint8_t* rx, size_t len);
    int SPI_Transfer_Write(int fd, const uint8_t* tx, size_t len);
    // Polls the flash status until write-in-progress clears. 1 idle, 0 when
    // the flash stayed busy past kBusyLimitMs (reported in the log).
    int FPGA_SPI_WAIT_BUSY(int fd);

    // Erases `count` units of `kind` from 4 KiB sector `start`. 1 done, 0 refused or failed.
    int FPGA_SPI_FLASH_VBYONE_ERASE(int target, uint32_t start, int kind, uint32_t count);
    // Programs `len` bytes found at buffer + 4; the first four bytes are the
    // page header's working space, so the buffer is not preserved. 1 done, 0 refused or failed.
    int FPGA_SPI_FLASH_VBYONE_WRITE(int target, uint32_t address, uint8_t* buffer, uint32_t len);
    // 1 done, 0 refused.
    int FPGA_SPI_FLASH_VBYONE_READ(int target, uint32_t address, uint32_t len, uint8_t* out);
    // The flash's 8-byte unique id.
    void FPGA_SPI_FLASH_SSTF016B_RD_UID(int target, uint8_t* out);

    // Pad lines (window offsets of hal::soc::pads).
    void setLine(uint32_t offset, uint32_t value);
    uint32_t line(uint32_t offset);

    // FPGA logic access: command word, then the data phase (Utils::_spi_mutex held).
    void fpgaCommand(int unit, uint32_t word, const uint8_t* tx, uint8_t* rx, size_t len);

    // Bytes moved over the bus since start (all nodes), for measurements.
    uint64_t bytesMoved() const { return bytesMoved_.load(); }
    uint64_t transfers() const { return transfers_.load(); }

private:
    class FlashBracket;
    int flashNode(int target) const { return target == kFlashA ? 2 : 3; }
    void ensureBoard();

    std::unique_ptr<hal::SpiDevice> nodes_[kNodes];
    std::unique_ptr<hal::RegisterWindow> window_;
    uint64_t generation_ = 0;  // generations start at 1
    std::recursive_mutex attachMutex_;
    std::atomic<uint64_t> bytesMoved_{0};
    std::atomic<uint64_t> transfers_{0};
    // A flash that stayed busy past the limit: later waits give up at once
    // until it is seen idle again, so a dead chip costs one time-out, not one per call.
    std::atomic<bool> stuck_[kNodes] = {};
};
