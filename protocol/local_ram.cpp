#include "protocol/local_ram.h"

#include <QMutexLocker>
#include <array>
#include <cstring>
#include <mutex>
#include <optional>

#include "core/global.h"
#include "core/kelrampara.h"
#include "core/utils.h"
#include "protocol/device_values.h"
#include "protocol/ident_blocks.h"
#include "protocol/screenshot.h"
#include "video/service_area.h"

namespace {

constexpr uint32_t kImageEnd = 0x1000;
constexpr uint32_t kModesEnd = 0x11000;
constexpr uint32_t kShotHeader = 0x800000;
constexpr uint32_t kShotBuffer = 0x800080;
constexpr uint32_t kShotEnd = 0xA00080;
static_assert(kShotEnd - kShotBuffer <= kFileBufSize, "transfer range beyond the buffer");
// Debug and service bytes of the video drivers.
constexpr uint32_t kService = ServiceArea::kBase;
constexpr uint32_t kServiceEnd = ServiceArea::kBase + ServiceArea::kSize;
constexpr uint32_t k4gRam = 0xA1000000;
constexpr uint32_t k4gRamSize = sizeof g_4G_RAM;

// The 4G module's block is written and read by the tools' requests, which
// may be served on several threads at once (the identification block shows
// its first byte too).
std::mutex fourGMutex;

bool within(uint32_t address, uint32_t first, uint32_t end) {
    return address >= first && address < end;
}

uint8_t shotHeader(uint32_t offset) {
    static const uint8_t kFixed[7] = {0xAA, 0xAA, 0x40, 0x01, 0xF0, 0x00, 24};
    if (offset < 7) return kFixed[offset];
    if (offset >= 0x0C && offset < 0x10)
        return (Screenshot::length() >> (8 * (offset - 0x0C))) & 0xFF;
    return 0;
}

// Bytes 0-1 of the transfer buffer always read as the marker. Another tool's
// read of the header may be loading a new picture into it meanwhile.
uint8_t shotBuffer(uint32_t offset) {
    if (offset < 2) return 0xAA;
    QMutexLocker lock(&Utils::_file_deal_mutex);
    return fileBuf_tarvo[offset];
}

class Reader {
public:
    uint8_t byteAt(uint32_t address) {
        KelRamPara* ram = KelRamPara::pInstance();
        uint8_t byte = 0;
        if (address < kImageEnd) return ram->readBytes(address, 1, &byte) ? byte : 0;
        if (within(address, kImageEnd, kModesEnd))
            return ram->readModeBytes(address, 1, &byte) ? byte : 0;
        if (within(address, IdentBlocks::kFirst, IdentBlocks::kEnd)) {
            std::lock_guard<std::mutex> lock(fourGMutex);
            return IdentBlocks::byteAt(address);
        }
        if (within(address, kShotHeader, kShotBuffer)) {
            // One picture per request, however many of its marker bytes it reads.
            if (address <= kShotHeader + 1 && !shotTaken_) {
                Screenshot::take();
                shotTaken_ = true;
            }
            return shotHeader(address - kShotHeader);
        }
        if (within(address, kShotBuffer, kShotEnd)) return shotBuffer(address - kShotBuffer);
        if (within(address, DeviceValues::kBase, DeviceValues::kBase + DeviceValues::kSize)) {
            if (!values_) values_ = DeviceValues::build();
            return (*values_)[address - DeviceValues::kBase];
        }
        if (within(address, k4gRam, k4gRam + k4gRamSize)) {
            // Held to the end of the read: it sees one write whole.
            if (!fourG_.owns_lock()) fourG_.lock();
            return g_4G_RAM[address - k4gRam];
        }
        if (within(address, kService, kServiceEnd)) return ServiceArea::get(address - kService);
        return 0;
    }

private:
    std::optional<std::array<uint8_t, DeviceValues::kSize>> values_;  // built once per read
    bool shotTaken_ = false;
    std::unique_lock<std::mutex> fourG_{fourGMutex, std::defer_lock};
};

}  // namespace

uint8_t LocalRam::write(uint32_t address, const uint8_t* data, uint32_t n) {
    KelRamPara* ram = KelRamPara::pInstance();
    if (address < kImageEnd) return ram->KelRamParaDeal(data, n, address);
    if (within(address, kImageEnd, kModesEnd)) return ram->KelModeUserRamParaDeal(data, n, address);
    if (within(address, k4gRam, k4gRam + k4gRamSize) &&
        static_cast<uint64_t>(address) + n <= k4gRam + k4gRamSize) {
        std::lock_guard<std::mutex> lock(fourGMutex);
        std::memcpy(g_4G_RAM + (address - k4gRam), data, n);
        return 0;
    }
    if (within(address, kService, kServiceEnd) && uint64_t{address} + n <= kServiceEnd) {
        for (uint32_t i = 0; i < n; ++i) ServiceArea::set(address - kService + i, data[i]);
        return 0;
    }
    return 1;
}

void LocalRam::read(uint32_t address, uint32_t n, uint8_t* out) {
    Reader reader;
    for (uint32_t i = 0; i < n; ++i) out[i] = reader.byteAt(address + i);
}
