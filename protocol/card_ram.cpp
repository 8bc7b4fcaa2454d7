/*
 * Maps the parameter-RAM commands onto the sending card's RAM shadows and the FPGA's RAM banks.
 * decode turns an address into a region kind, a start checked against the 1024-byte limit and a
 * sub-area. write copies into the matching shadow and pushes it to the FPGA bank; read pulls the
 * bank into the shadow before copying out. Both hold images_mutex for the whole access, and
 * selected parameter offsets are kept in step with the network-parameter image in both directions.
 */
#include "protocol/card_ram.h"

#include <QMutexLocker>
#include <cstring>

#include "core/utils.h"
#include "ledout/fpga_manage.h"
#include "protocol/message_deal.h"
#include "video/c331_manage.h"

namespace {

constexpr uint32_t kAreaSize = 1024;
constexpr uint32_t kExtendedBase = 2048;

struct Region {
    enum Kind { Param, Extended, TxRx, DefaultZoom, Tx50, Command, None };
    Kind kind;
    uint32_t start;  // offset checked against the 1024-byte limit
    int sub;         // address bits 12-15
};

// For types 1 and 2 the sub-area bits are cleared from the start: 0x01003010 gives TxRx, start
// 0x010, sub 3. Type 6 and extended type-0 addresses both land in the Extended region.
Region decode(uint32_t address, bool write) {
    uint32_t a = address & 0xFFFFFF;
    int sub = (address >> 12) & 0x0F;
    switch ((address >> 24) & 0x0F) {
        case 0: {
            // Reads tell the areas apart by bit 11 alone, writes by bits 11-23.
            bool extended = write ? (a & 0xFFF800) != 0 : (a & 0x800) != 0;
            // Both tests imply the offset is at least 2048, so subtracting kExtendedBase never
            // wraps; a write to 0x001000 counts as extended with start 2048 and then fails the
            // limit.
            if (extended) return {Region::Extended, a - kExtendedBase, sub};
            return {Region::Param, a, sub};
        }
        case 1:
            return {Region::TxRx, a & 0xFF0FFF, sub};
        case 2:
            return {Region::DefaultZoom, a & 0xFF0FFF, sub};
        case 4:
            return {Region::Tx50, a, sub};
        case 5:
            return {Region::Command, a, sub};
        case 6:
            return {Region::Extended, a, sub};
        default:
            return {Region::None, a, sub};
    }
}

// Parameter RAM offsets mirrored in the network-parameter image (the stored
// port origins): parameter offset, network offset, length.
struct Mirror {
    uint16_t param;
    uint16_t net;
    uint16_t length;
};
constexpr Mirror kMirrors[] = {
    {8, 4, 4},    {19, 12, 4},  {32, 20, 4},   {43, 28, 4},   {56, 132, 4},  {60, 0, 4},
    {520, 36, 4}, {528, 44, 4}, {536, 52, 4},  {544, 60, 4},  {576, 68, 4},  {584, 76, 4},
    {592, 84, 4}, {600, 92, 4}, {608, 100, 4}, {616, 108, 4}, {624, 116, 4}, {632, 124, 4},
};

// Copies the mirrored bytes inside [from, from + n) between the two images.
void mirror(uint8_t* param, uint8_t* net, uint32_t from, uint32_t n, bool toNet) {
    // Works byte by byte, so a range covering part of an entry copies only that part: from 10 with
    // n 20 moves parameter bytes 10-11 of the first entry to network bytes 6-7, and the whole
    // second entry.
    for (const Mirror& m : kMirrors)
        for (uint32_t i = 0; i < m.length; ++i) {
            uint32_t p = m.param + i;
            if (p < from || p >= from + n) continue;
            if (toNet)
                net[m.net + i] = param[p];
            else
                param[p] = net[m.net + i];
        }
}

// Even sub-areas address the TX table, odd ones the RX table.
bool txTable(int sub) { return sub % 2 == 0; }

uint8_t* tableShadow(fpga_manage* f, const Region& r, int unit) {
    if (r.kind == Region::TxRx)
        return txTable(r.sub) ? f->MCU_RAM_TX_func[unit] : f->MCU_RAM_RX_func[unit];
    // DefaultZoom sub-area 0 uses the shared default shadow, any other sub-area the zoom shadow.
    return r.sub == 0 ? fpga_manage::MCU_RAM_DEFAULT : fpga_manage::MCU_RAM_ZOOM;
}

// TxRx sub 3 gives bank 4; DefaultZoom sub 1 gives bank 34.
int tableBank(const Region& r) { return r.kind == Region::TxRx ? r.sub + 1 : 33 + r.sub; }

// The extended RAM carries the multicast setting on to the port side.
void handOverMulticast(fpga_manage* f) {
    QMutexLocker lock(&Utils::_fpga_multicast_mutex);
    f->multicast_pending = 0;
    f->multicast_value = fpga_manage::MCU_RAM_EXTEND[257];
    fpga_manage::MCU_RAM_EXTEND[49] &= static_cast<uint8_t>(~0x40);
}

}  // namespace

uint8_t CardRam::write(uint32_t address, const uint8_t* data, uint32_t n, int unit) {
    Region r = decode(address, true);
    // The 64-bit sum keeps a huge n from wrapping under the limit; on refusal nothing is copied
    // and 1 is returned.
    if (static_cast<uint64_t>(r.start) + n > kAreaSize) return 1;
    fpga_manage* f = fpga_manage::pInstance();
    std::lock_guard<std::recursive_mutex> lock(f->images_mutex);
    // The table regions copy the data to the start of their shadow and send those bytes to the
    // FPGA at the address's low 12 bits, not at the decoded start.
    uint32_t at = address & 0xFFF;
    switch (r.kind) {
        case Region::Param: {
            uint8_t* para = f->MCU_RAM_PARA_func[unit];
            std::memcpy(para + r.start, data, n);
            // The network image takes the fresh parameter bytes before they go to the FPGA bank.
            mirror(para, f->MCU_RAM_ETH_BACK_PARA_func[unit], r.start, n, true);
            fpga_manage::write_fpga_ram(para + r.start, r.start, n, fpga_manage::kParaBank, unit);
            break;
        }
        case Region::Extended:
            std::memcpy(fpga_manage::MCU_RAM_EXTEND + r.start, data, n);
            // Any extended write, whatever range it covers, hands the multicast value on.
            handOverMulticast(f);
            break;
        case Region::TxRx:
        case Region::DefaultZoom: {
            // TxRx sub-area 0 is skipped, yet the write still reports 0.
            if (r.kind == Region::TxRx && r.sub == 0) break;
            uint8_t* shadow = tableShadow(f, r, unit);
            std::memcpy(shadow, data, n);
            fpga_manage::write_fpga_ram(shadow, at, n, tableBank(r), unit);
            break;
        }
        case Region::Tx50:
            std::memcpy(f->MCU_RAM_TX_func[unit], data, n);
            fpga_manage::write_fpga_ram(f->MCU_RAM_TX_func[unit], at, n, 50, unit);
            break;
        case Region::Command:
            // Command RAM lives only in the shadow; no FPGA bank is written.
            std::memcpy(fpga_manage::MCU_RAM_CMD, data, n);
            break;
        case Region::None:
            break;
    }
    return 0;
}

bool CardRam::read(uint32_t address, uint32_t n, int unit, uint8_t* out) {
    Region r = decode(address, false);
    if (static_cast<uint64_t>(r.start) + n > kAreaSize) return false;
    fpga_manage* f = fpga_manage::pInstance();
    std::lock_guard<std::recursive_mutex> lock(f->images_mutex);
    uint32_t at = address & 0xFFF;
    bool ready = f->unitReady(unit);
    // Zeroing first means regions skipped while the unit is not ready, TxRx sub 0 and unknown
    // types answer zeros while read still returns true.
    std::memset(out, 0, n);
    switch (r.kind) {
        case Region::Param: {
            if (!ready) break;
            uint8_t* para = f->MCU_RAM_PARA_func[unit];
            fpga_manage::read_fpga_ram(para + r.start, r.start, n, fpga_manage::kParaBank, unit);
            // The mirrored offsets are then overwritten from the network image, so they answer
            // with the stored values rather than what the FPGA bank held.
            mirror(para, f->MCU_RAM_ETH_BACK_PARA_func[unit], r.start, n, false);
            std::memcpy(out, para + r.start, n);
            // With half_value set, the little-endian value at offsets 116-117 is answered halved,
            // 1920 reading as 960; the shadow keeps the full value and only bytes inside the
            // requested range change.
            if (c331_manage::pInstance()->half_value) {
                uint16_t half = static_cast<uint16_t>((para[116] | (para[117] << 8)) / 2);
                if (116 >= r.start && 116 < r.start + n) out[116 - r.start] = half & 0xFF;
                if (117 >= r.start && 117 < r.start + n) out[117 - r.start] = half >> 8;
            }
            break;
        }
        case Region::TxRx:
        case Region::DefaultZoom: {
            if ((r.kind == Region::TxRx && r.sub == 0) || !ready) break;
            uint8_t* shadow = tableShadow(f, r, unit);
            fpga_manage::read_fpga_ram(shadow, at, n, tableBank(r), unit);
            std::memcpy(out, shadow, n);
            break;
        }
        case Region::Tx50:
            if (!ready) break;
            fpga_manage::read_fpga_ram(f->MCU_RAM_TX_func[unit], at, n, 50, unit);
            std::memcpy(out, f->MCU_RAM_TX_func[unit], n);
            break;
        case Region::Command:
            std::memcpy(out, fpga_manage::MCU_RAM_CMD, n);
            break;
        case Region::Extended:
            // The extended image is refreshed before the copy so the time and status bytes are
            // current.
            message_deal::FPGA_Ex_ram_update();
            std::memcpy(out, fpga_manage::MCU_RAM_EXTEND + r.start, n);
            break;
        case Region::None:
            break;
    }
    return true;
}
