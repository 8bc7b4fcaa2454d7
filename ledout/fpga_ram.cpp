/*
 * Keeps the FPGA RAM banks in process memory: each unit has a map of 4096-byte banks, each created
 * zeroed on first use. Addresses wrap to 12 bits and a block is cut at the bank's end, so reads
 * fill the cut part with zeros and writes drop it. Both calls hold Utils::_spi_mutex, as the bus
 * versions do.
 */
#include <QMutexLocker>
#include <array>
#include <cstring>
#include <map>

#include "core/utils.h"
#include "ledout/fpga_manage.h"

uint8_t fpga_manage::MCU_RAM_CMD[kRamSize] = {};
uint8_t fpga_manage::MCU_RAM_EXTEND[kRamSize] = {};
uint8_t fpga_manage::MCU_RAM_DEFAULT[kDefaultRamSize] = {};
uint8_t fpga_manage::MCU_RAM_ZOOM[kRamSize] = {};

namespace {
using Bank = std::array<uint8_t, fpga_manage::kBankSize>;
// The FPGA's RAM banks (kept in memory in this build), created on first use.
std::map<int, Bank> chipBanks[fpga_manage::kUnits];

// Any fpga other than 0 selects unit 1; a missing bank is inserted zeroed, so unwritten areas read
// back as zeros.
Bank& bank(int number, int fpga) {
    auto& banks = chipBanks[fpga == 0 ? 0 : 1];
    auto it = banks.find(number);
    if (it == banks.end()) it = banks.emplace(number, Bank{}).first;
    return it->second;
}

// The address field carries 12 bits; a block never runs past the bank's end.
uint32_t inside(uint32_t address, uint32_t length) {
    // The address is already masked to 0..4095, so room is 1..4096; e.g. address 0xFF0 with length
    // 32 gives room 16 and a 16-byte block.
    uint32_t room = fpga_manage::kBankSize - address;
    return length < room ? length : room;
}
}  // namespace

void fpga_manage::read_fpga_ram(uint8_t* out, uint32_t address, uint32_t length, int number,
                                int fpga) {
    address &= 0xFFF;
    uint32_t n = inside(address, length);
    QMutexLocker lock(&Utils::_spi_mutex);
    std::memcpy(out, bank(number, fpga).data() + address, n);
    // Bytes past the bank's end come back as zeros: in the example above, out[16..31] is cleared.
    std::memset(out + n, 0, length - n);
}

void fpga_manage::write_fpga_ram(const uint8_t* in, uint32_t address, uint32_t length, int number,
                                 int fpga) {
    address &= 0xFFF;
    uint32_t n = inside(address, length);
    QMutexLocker lock(&Utils::_spi_mutex);
    std::memcpy(bank(number, fpga).data() + address, in, n);
}
