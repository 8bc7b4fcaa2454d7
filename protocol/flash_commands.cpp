/*
 * Handles the flash erase, write and read requests for the device that FlashDevice::decode names
 * in a request. That device is a chip reached through the FPGA driver, the scaler's flash through
 * c331_manage, or a device that is accepted and ignored. Each handler checks the request length
 * and that the range lies in the device, and for a windowed device that the start lies in the
 * window, before it touches any hardware. The answer is one status byte at body[10], and a read
 * puts its data after it.
 */
#include <cstring>

#include "core/global.h"
#include "ledout/fpga_manage.h"
#include "protocol/flash_device.h"
#include "protocol/frame_fields.h"
#include "protocol/message_deal.h"
#include "video/c331_manage.h"

using namespace FrameField;

namespace {

constexpr uint32_t kSector = 4096;
constexpr uint32_t kWindowFirst = FlashDevice::kWindowFirstSector * kSector;  // 0x480000
constexpr uint32_t kWindowLast = FlashDevice::kWindowLastSector * kSector;    // 0x4C0000

// Request byte 14 of an erase: 1 = 4 KiB, 2 = 32 KiB, 4 = 64 KiB; -1 otherwise.
int eraseKind(uint8_t unitCode) {
    switch (unitCode) {
        case 1:
            return 0;
        case 2:
            return 1;
        case 4:
            return 2;
        default:
            return -1;
    }
}

// Whether [address, address + n) lies in the device; device 0 also needs a
// start inside its window.
bool inDevice(const FlashDevice& d, uint32_t address, uint32_t n) {
    // Only the start is held to the window; the end only has to stay within the device size. The
    // sum is taken in 64 bits so that a range near 4 GiB does not wrap.
    if (static_cast<uint64_t>(address) + n > d.size) return false;
    return !d.window || (address >= kWindowFirst && address <= kWindowLast);
}

}  // namespace

int message_deal::cmd_erase_flash(uint8_t* body, size_t length) {
    if (!holds(length, 16)) return status(body, kRefused);
    FlashDevice d = FlashDevice::decode(body);
    int kind = eraseKind(body[14]);
    // A count of 0 is taken as one unit.
    uint32_t count = body[15] ? body[15] : 1;
    uint32_t sector = d.address / kSector;
    if (d.address % kSector || kind < 0) return status(body, kRefused);
    uint32_t units = fpga_drv::sectorsPerUnit(kind);
    // The start must be a whole number of erase units: with 16 sectors per unit, sector 0x490
    // passes and 0x488 is refused.
    if (sector % units) return status(body, kRefused);
    // The last erased sector must stay inside the device: with 16 sectors per unit and a count of
    // 2, the request covers 32 sectors from `sector`.
    if (sector + count * units > d.size / kSector) return status(body, kRefused);
    if (d.window &&
        (sector < FlashDevice::kWindowFirstSector || sector > FlashDevice::kWindowLastSector))
        return status(body, kRefused);
    debugPrint("\n got the source chip earse  start_block=%#x erase_mode=%#x erase_times=%#x\n",
               sector, body[14], count);
    switch (d.kind) {
        case FlashDevice::Card: {
            // The card driver takes the address as d.stored maps it, while the scaler gets the
            // request's sector unchanged.
            uint32_t start = d.stored(d.address) / kSector;
            // The card driver reports success as nonzero, while the scaler reports it as zero.
            int done = fpga_manage::pInstance()->drv()->FPGA_SPI_FLASH_VBYONE_ERASE(
                d.chipSelect, start, kind, count);
            return status(body, done ? kDone : kRefused);
        }
        case FlashDevice::Scaler: {
            c331_manage* scaler = c331_manage::pInstance();
            int done = scaler->erase_flash(scaler->c331_fd, sector, count, kind);
            return status(body, done == 0 ? kDone : kRefused);
        }
        case FlashDevice::Ignored:
            // Accepted without touching any hardware.
            return status(body, kDone);
    }
    // Any kind the switch does not list is refused.
    return status(body, kRefused);
}

int message_deal::cmd_write_flash(uint8_t* body, size_t length) {
    if (!holds(length, 18)) return status(body, kRefused);
    uint32_t n = u16(body + 14);
    // The data starts at byte 18, so the request must hold all n bytes after the header.
    if (!holds(length, 18 + n)) return status(body, kRefused);
    FlashDevice d = FlashDevice::decode(body);
    if (!inDevice(d, d.address, n)) return status(body, kRefused);
    debugPrint("\n got the source chip write falsh  addr=%#x data_len=%#x \n", d.address, n);
    // An empty write succeeds without a call to the device.
    if (n == 0) return status(body, kDone);
    switch (d.kind) {
        case FlashDevice::Card: {
            // The driver uses the four bytes before the data (request bytes
            // 14-17, already read) as working space.
            int done = fpga_manage::pInstance()->drv()->FPGA_SPI_FLASH_VBYONE_WRITE(
                d.chipSelect, d.stored(d.address), body + 14, n);
            return status(body, done ? kDone : kRefused);
        }
        case FlashDevice::Scaler: {
            c331_manage* scaler = c331_manage::pInstance();
            // The scaler gets the data itself at byte 18 and the request's address, not the stored
            // one.
            int done = scaler->write_flash(scaler->c331_fd, d.address, n, body + 18);
            return status(body, done == 0 ? kDone : kRefused);
        }
        case FlashDevice::Ignored:
            return status(body, kDone);
    }
    return status(body, kRefused);
}

int message_deal::cmd_read_flash(uint8_t* body, size_t length) {
    if (!holds(length, 16)) return status(body, kRefused);
    uint32_t n = u16(body + 14);
    FlashDevice d = FlashDevice::decode(body);
    // The answer is the status byte plus n data bytes, so n + 1 must fit kMaxAnswer. The request
    // length is not checked against n, because the data goes out rather than in.
    if (n + 1 > kMaxAnswer || !inDevice(d, d.address, n)) return status(body, kRefused);
    // The data overwrites the request from byte 11 on; every field was already read into d and n
    // before this.
    uint8_t* out = body + 11;
    if (n > 0) {
        switch (d.kind) {
            case FlashDevice::Card:
                if (!fpga_manage::pInstance()->drv()->FPGA_SPI_FLASH_VBYONE_READ(
                        d.chipSelect, d.stored(d.address), n, out))
                    return status(body, kRefused);
                break;
            case FlashDevice::Scaler: {
                c331_manage* scaler = c331_manage::pInstance();
                if (scaler->read_flash(scaler->c331_fd, d.address, n, out) != 0)
                    return status(body, kRefused);
                break;
            }
            case FlashDevice::Ignored:
                // A read from an ignored device answers zeros.
                std::memset(out, 0, n);
                break;
        }
    }
    body[10] = kDone;
    // Success returns n + 1: the status byte and the data.
    return static_cast<int>(n + 1);
}
