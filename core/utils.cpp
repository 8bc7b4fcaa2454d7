/*
 * Gathers the shared mutexes and the stateless helpers: check bytes and CRC over buffers, shell
 * commands and sleeps run one at a time, wrap-aware tick spans, and erase and write of raw flash
 * partitions through the board's MTD access.
 */
#include "core/utils.h"

#include <unistd.h>

#include <array>
#include <cstring>

#include "core/global.h"
#include "hal/board.h"

QMutex Utils::_system_mutex;
QMutex Utils::_usleep_mutex;
QMutex Utils::_spi_mutex;
QMutex Utils::_c331_bnk_mutex;
QMutex Utils::_file_deal_mutex;
QMutex Utils::_test_signal_mutex;
QMutex Utils::_fpga_multicast_mutex;
QMutex Utils::_led_para_init_mutex;
QWaitCondition Utils::_led_para_changed;
QMutex Utils::_source_init_mutex;
QMutex Utils::_check_nosig_mutex;
QMutex Utils::_source_hdminfo_mutex;

namespace {

constexpr std::array<uint32_t, 256> makeCrcTable() {
    std::array<uint32_t, 256> table{};
    // Each entry is the CRC of one byte after eight shift-and-xor steps with the reflected
    // polynomial, computed at compile time.
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}
constexpr auto kCrcTable = makeCrcTable();

}  // namespace

uint8_t Utils::BCC(const uint8_t* data, size_t length) {
    // XOR eight bytes at a time, then fold the word down to one byte.
    uint64_t wide = 0;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        wide ^= word;
    }
    // Folding the halves XORs all eight bytes of the word together, and byte order does not matter
    // to XOR; a tail shorter than eight bytes is taken one byte at a time.
    wide ^= wide >> 32;
    wide ^= wide >> 16;
    wide ^= wide >> 8;
    uint8_t x = static_cast<uint8_t>(wide);
    for (; i < length; ++i) x ^= data[i];
    return x;
}

uint32_t Utils::calcCRC32(const uint8_t* data, size_t length) {
    uint32_t crc = 0;
    for (size_t i = 0; i < length; ++i) crc = kCrcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

int Utils::system_mutex(const QString& command, int* status) {
    QMutexLocker lock(&_system_mutex);
    int raw = hal::board().shell().run(command.toLatin1().toStdString());
    if (status) *status = raw;
    // Any nonzero raw status collapses to 255.
    return raw == 0 ? 0 : 255;
}

int Utils::usleep_mutex(uint32_t microseconds) {
    QMutexLocker lock(&_usleep_mutex);
    return ::usleep(microseconds) == 0 ? 0 : 255;
}

uint32_t Utils::getTimeSpace(uint32_t start) {
    uint32_t now = G_timeTicks;
    // Unsigned subtraction wraps, so start 0xFFFFFFF0 and now 0x10 give 0x20; when now is below
    // start, one tick less is reported.
    uint32_t span = now - start;
    return now < start ? span - 1 : span;
}

int Utils::non_region_erase(const QString& device, uint32_t offset, uint32_t length, int unlock) {
    auto mtd = hal::board().openMtd(device.toStdString());
    hal::MtdGeometry geo;
    // A partition that cannot be opened or asked for its geometry was not
    // erased: say so, the caller must not go on to write it.
    if (!mtd || !mtd->geometry(geo) || geo.eraseSize == 0) return 8;
    // Rounds up to whole erase blocks: length 5000 with 4096-byte blocks erases two blocks from
    // offset, so the erased range may exceed length.
    uint32_t blocks = (length + geo.eraseSize - 1) / geo.eraseSize;
    debugPrint("\r\nPerforming Flash Erase of length %u at offset 0x%x\n", geo.eraseSize, offset);
    for (uint32_t b = 0; b < blocks; ++b) {
        uint32_t at = offset + b * geo.eraseSize;
        // A failed unlock or erase stops at once with 8; blocks erased before it stay erased.
        if (unlock && !mtd->unlock(at, geo.eraseSize)) return 8;
        if (!mtd->erase(at, geo.eraseSize)) return 8;
    }
    return 0;
}

int Utils::non_region_write(const QString& device, const uint8_t* data, uint32_t length,
                            uint32_t offset) {
    auto mtd = hal::board().openMtd(device.toStdString());
    hal::MtdGeometry geo;
    if (!mtd || !mtd->geometry(geo) || geo.writeSize == 0) return 1;
    // Whole write pages go first, then one shorter write for the rest: length 5000 with 2048-byte
    // pages makes two page writes and one of 904 bytes.
    uint32_t pages = length / geo.writeSize;
    uint32_t done = 0;
    for (uint32_t p = 0; p < pages; ++p, done += geo.writeSize) {
        if (mtd->writeAt(data + done, geo.writeSize, offset + done) !=
            static_cast<ssize_t>(geo.writeSize)) {
            debugPrint("\n nand non_region_write error %#x ,writesize=%#x,offset=%#x,size=%#x\n", p,
                       geo.writeSize, offset + done, length);
            return 1;
        }
    }
    uint32_t rest = length - done;
    if (rest && mtd->writeAt(data + done, rest, offset + done) != static_cast<ssize_t>(rest)) {
        debugPrint("\n nand non_region_write error %#x,size=%#x \n", offset + done, rest);
        return 1;
    }
    return 0;
}
