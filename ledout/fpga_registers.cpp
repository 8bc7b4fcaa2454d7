#include <QMutexLocker>

#include "core/global.h"
#include "core/utils.h"
#include "ledout/fpga_manage.h"

namespace {
// The FPGA's own register file (this build keeps it in memory).
uint8_t chipRegisters[fpga_manage::kUnits][fpga_manage::kRegCount];

bool hardwareRegister(int reg) { return (reg >= 0 && reg < 64) || (reg >= 128 && reg <= 170); }
bool softwareRegister(int reg) { return reg >= 64 && reg <= 96; }
int unitIndex(int fpga) { return fpga == 0 ? 0 : 1; }

uint8_t merge(uint8_t old, uint8_t mask, uint8_t value) {
    return static_cast<uint8_t>((old & ~mask) | (value & mask));
}
}  // namespace

void fpga_manage::read_fpga_register(int reg, uint8_t* out, int fpga) {
    if (reg < 0 || reg >= kRegCount) return;
    QMutexLocker lock(&Utils::_spi_mutex);
    *out = chipRegisters[unitIndex(fpga)][reg];
}

void fpga_manage::write_fpga_register(int reg, uint8_t value, int fpga, uint8_t mask) {
    if (reg < 0 || reg >= kRegCount) return;
    QMutexLocker lock(&Utils::_spi_mutex);
    uint8_t& r = chipRegisters[unitIndex(fpga)][reg];
    r = merge(r, mask, value);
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
    uint8_t* shadow = MCU_REG_func[unitIndex(fpga)];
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
    if (reg == 2) {
        // Mailbox request (bit 2) and acknowledge (bit 1) are one-shot: the
        // FPGA must never see them stay set.
        next &= static_cast<uint8_t>(~0x06);
    }
    if (reg == 0) {
        ScreenState = (next & 0x04) ? 0 : 1;
        MCU_RAM_EXTEND[29] = ScreenState;
    }
    shadow[reg] = next;
    pthread_mutex_unlock(&shadow_mutex_);
    write_fpga_register(reg, next, fpga, mask);
}
