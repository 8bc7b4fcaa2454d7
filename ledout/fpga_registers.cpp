/*
 * Builds the SPI command words for FPGA RAM and register access and runs them through the driver
 * under Utils::_spi_mutex. It also keeps each unit's register shadow in step with the chip.
 * Registers 0-63 and 128-170 live in the FPGA, while 64-96 exist only in the shadow.
 * write_to_register is the masked read-modify-write path: it refreshes the shadow from the chip,
 * merges, applies the side effects of registers 0 and 2, then writes the chip.
 */
#include <QMutexLocker>
#include <cstring>

#include "core/global.h"
#include "core/utils.h"
#include "ledout/fpga_manage.h"
#include "ledout/led_services.h"

namespace {
constexpr int kTypeRam = 1;
constexpr int kTypeRegister = 2;

bool hardwareRegister(int reg) { return (reg >= 0 && reg < 64) || (reg >= 128 && reg <= 170); }
bool softwareRegister(int reg) { return reg >= 64 && reg <= 96; }
int unitIndex(int fpga) { return fpga == 0 ? 0 : 1; }

uint8_t merge(uint8_t old, uint8_t mask, uint8_t value) {
    return static_cast<uint8_t>((old & ~mask) | (value & mask));
}
}  // namespace

// Layout: bit 0 read flag, bits 1-4 type, bits 8-15 bank, bits 16-27 address. E.g. a type-1 read
// of bank 50 at 0x100 gives 3 | 0x3200 | 0x01000000 = 0x01003203.
uint32_t fpga_manage::fpga_cmd_to_spi_data(int type, int bank, uint32_t address, int read) {
    return ((static_cast<uint32_t>(type) * 2) & 0x1E) | (static_cast<uint32_t>(read) & 1) |
           ((static_cast<uint32_t>(bank) << 8) & 0xFFFF) | ((address << 16) & 0x0FFF0000);
}

// The low half matches the RAM form. The high half holds the register number, plus the mask above
// it on writes only. E.g. writing register 5 with mask 0x04 gives 0x04050004, and reading it gives
// 0x00050005.
uint32_t fpga_manage::fpga_reg_cmd_to_spi_data(int type, int bank, int reg, int read,
                                               uint8_t mask) {
    uint32_t high = (static_cast<uint32_t>(reg) & 0xFF) +
                    (read ? 0 : ((static_cast<uint32_t>(mask) << 8) & 0xFFFF));
    return (static_cast<uint32_t>(read) & 1) | ((static_cast<uint32_t>(bank) << 8) & 0xFFFF) |
           ((static_cast<uint32_t>(type) * 2) & 0x1E) | (high << 16);
}

void fpga_manage::read_fpga_register(int reg, uint8_t* out, int fpga) {
    if (reg < 0 || reg > 0xFF) return;
    // The driver clocks out 0xFF while the one byte is read back.
    uint8_t filler = 0xFF;
    QMutexLocker lock(&Utils::_spi_mutex);
    pInstance()->drv()->fpgaCommand(
        unitIndex(fpga), fpga_reg_cmd_to_spi_data(kTypeRegister, 0, reg, 1, 0), &filler, out, 1);
}

void fpga_manage::write_fpga_register(int reg, uint8_t value, int fpga, uint8_t mask) {
    if (reg < 0 || reg > 0xFF) return;
    QMutexLocker lock(&Utils::_spi_mutex);
    pInstance()->drv()->fpgaCommand(unitIndex(fpga),
                                    fpga_reg_cmd_to_spi_data(kTypeRegister, 0, reg, 0, mask),
                                    &value, nullptr, 1);
}

void fpga_manage::read_fpga_ram(uint8_t* out, uint32_t address, uint32_t length, int bank,
                                int fpga) {
    address &= 0xFFF;
    if (length == 0) return;
    std::vector<uint8_t> filler(length, 0xFF);
    QMutexLocker lock(&Utils::_spi_mutex);
    pInstance()->drv()->fpgaCommand(unitIndex(fpga),
                                    fpga_cmd_to_spi_data(kTypeRam, bank, address, 1), filler.data(),
                                    out, length);
}

void fpga_manage::write_fpga_ram(const uint8_t* in, uint32_t address, uint32_t length, int bank,
                                 int fpga) {
    address &= 0xFFF;
    if (length == 0) return;
    QMutexLocker lock(&Utils::_spi_mutex);
    pInstance()->drv()->fpgaCommand(
        unitIndex(fpga), fpga_cmd_to_spi_data(kTypeRam, bank, address, 0), in, nullptr, length);
}

void fpga_manage::read_from_register(int reg, int fpga) {
    if (!hardwareRegister(reg)) return;
    uint8_t value = 0;
    read_fpga_register(reg, &value, fpga);
    pthread_mutex_lock(&shadow_mutex_);
    MCU_REG_func[unitIndex(fpga)][reg] = value;
    pthread_mutex_unlock(&shadow_mutex_);
}

void fpga_manage::write_to_register(int reg, uint8_t mask, uint8_t value, int fpga) {
    std::atomic<uint8_t>* shadow = MCU_REG_func[unitIndex(fpga)];
    if (softwareRegister(reg)) {
        pthread_mutex_lock(&shadow_mutex_);
        shadow[reg] = merge(shadow[reg], mask, value);
        pthread_mutex_unlock(&shadow_mutex_);
        return;
    }
    if (!hardwareRegister(reg)) return;
    // Never hold the shadow lock across bus traffic.
    read_from_register(reg, fpga);
    pthread_mutex_lock(&shadow_mutex_);
    uint8_t next = merge(shadow[reg], mask, value);
    // The mailbox request is noted before the one-shot bits are cleared below; Dealwith_mcu_ram
    // runs after the lock is released, before the chip write.
    const bool mailbox = reg == 2 && (next & 0x04);
    if (reg == 2) {
        // Mailbox request (bit 2) and acknowledge (bit 1) are one-shot: the
        // FPGA must never see them stay set.
        next &= static_cast<uint8_t>(~0x06);
    }
    // On FPGA A, bit 2 of register 0 set gives ScreenState 0, and clear gives 1. The value is then
    // mirrored into MCU_RAM_EXTEND[29] under images_mutex.
    if (reg == 0 && fpga == 0) ScreenState = (next & 0x04) ? 0 : 1;
    shadow[reg] = next;
    pthread_mutex_unlock(&shadow_mutex_);
    if (reg == 0 && fpga == 0) {
        std::lock_guard<std::recursive_mutex> lock(images_mutex);
        MCU_RAM_EXTEND[29] = ScreenState;
    }
    if (mailbox) led_services::instance().Dealwith_mcu_ram();
    write_fpga_register(reg, next, fpga, mask);
}

void fpga_manage::FPGA_to_RAM(int fpga) {
    // Registers 28-31 are refreshed from the chip, then copied as bytes 12-15 of MCU_RAM_CMD.
    for (int r = 28; r <= 31; ++r) read_from_register(r, fpga);
    std::lock_guard<std::recursive_mutex> lock(images_mutex);
    for (int i = 0; i < 4; ++i) MCU_RAM_CMD[12 + i] = MCU_REG_func[unitIndex(fpga)][28 + i];
}

void fpga_manage::Version_to_RAM() {
    // Fixed version bytes at offsets 24-27 of MCU_RAM_CMD.
    const uint8_t version[4] = {0x01, 0x11, 0x00, 0x00};
    std::memcpy(MCU_RAM_CMD + 24, version, 4);
}

// Offsets 30-33 are always reported as zero.
void fpga_manage::PHY_status_to_RAM() { std::memset(MCU_RAM_CMD + 30, 0, 4); }
