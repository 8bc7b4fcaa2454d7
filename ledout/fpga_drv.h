#pragma once
#include <cstdint>

#include "hal/sim/memory_flash.h"

// The sending card's SPI NOR flashes (flash A on chip select 2, flash B on 3).
// This build keeps both chips in memory; the interface is the one the
// upgrade, parameter and protocol paths use.
class fpga_drv {
public:
    static constexpr uint32_t kFlashSize = 0x800000;
    static constexpr uint32_t kSectorSize = 4096;
    static constexpr uint32_t kSectorCount = kFlashSize / kSectorSize;
    static constexpr int kFlashA = 2;  // any other target selects flash B

    // Erase kinds: 0 = 4 KiB sector, 1 = 32 KiB block, 2 = 64 KiB block.
    static uint32_t sectorsPerUnit(int kind) { return kind == 0 ? 1 : kind == 1 ? 8 : 16; }

    // Erases `count` units of `kind` from 4 KiB sector `start`. 1 done, 0 refused.
    int FPGA_SPI_FLASH_VBYONE_ERASE(int target, uint32_t start, int kind, uint32_t count);
    // Programs `len` bytes found at buffer + 4; the first four bytes are the
    // page header's working space. 1 done, 0 refused.
    int FPGA_SPI_FLASH_VBYONE_WRITE(int target, uint32_t address, uint8_t* buffer, uint32_t len);
    // 1 done, 0 refused.
    int FPGA_SPI_FLASH_VBYONE_READ(int target, uint32_t address, uint32_t len, uint8_t* out);
    // The flash's 8-byte unique id.
    void FPGA_SPI_FLASH_SSTF016B_RD_UID(int target, uint8_t* out);

private:
    MemoryFlash& chip(int target) { return target == kFlashA ? flashA_ : flashB_; }
    MemoryFlash flashA_{kFlashSize};
    MemoryFlash flashB_{kFlashSize};
};
