#include "ledout/fpga_drv.h"

#include <QMutexLocker>

#include "core/utils.h"

int fpga_drv::FPGA_SPI_FLASH_VBYONE_ERASE(int target, uint32_t start, int kind, uint32_t count) {
    if (kind < 0 || kind > 2) return 0;
    uint64_t end = start + static_cast<uint64_t>(count) * sectorsPerUnit(kind);
    if (end > kSectorCount) return 0;
    QMutexLocker lock(&Utils::_spi_mutex);
    uint32_t unitBytes = sectorsPerUnit(kind) * kSectorSize;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = start * kSectorSize + i * unitBytes;
        // A block erase clears the whole aligned block that holds the address.
        chip(target).erase(at & ~(unitBytes - 1), unitBytes);
    }
    return 1;
}

int fpga_drv::FPGA_SPI_FLASH_VBYONE_WRITE(int target, uint32_t address, uint8_t* buffer,
                                          uint32_t len) {
    if (len == 0 || static_cast<uint64_t>(address) + len > kFlashSize) return 0;
    QMutexLocker lock(&Utils::_spi_mutex);
    chip(target).program(address, buffer + 4, len);
    return 1;
}

int fpga_drv::FPGA_SPI_FLASH_VBYONE_READ(int target, uint32_t address, uint32_t len, uint8_t* out) {
    if (len == 0 || static_cast<uint64_t>(address) + len > kFlashSize) return 0;
    QMutexLocker lock(&Utils::_spi_mutex);
    chip(target).read(address, len, out);
    return 1;
}

void fpga_drv::FPGA_SPI_FLASH_SSTF016B_RD_UID(int target, uint8_t* out) {
    // A fixed id per chip: stable across runs, different for A and B.
    static const uint8_t kUid[8] = {0x4B, 0x52, 0x37, 0x4E, 0x00, 0x01, 0x02, 0x00};
    for (int i = 0; i < 8; ++i) out[i] = kUid[i];
    out[7] = target == kFlashA ? 0xA0 : 0xB0;
}
