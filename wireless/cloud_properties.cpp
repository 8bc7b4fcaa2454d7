/*
 * Keeps the cloud service's key:value text in a file framed by a mark byte and a two-byte
 * big-endian length, and builds the 132-byte property block from it. store joins the pairs and
 * writes the frame under the file mutex. load checks the frame and hands the text to
 * CloudText::parsePairs. rebuild zeroes the block and fills version and identity texts from
 * g_4G_RAM when that block carries the mark. It then writes each stored pair at its fixed offset,
 * using the same parsers settable checks with.
 */
#include "wireless/cloud_properties.h"

#include <QByteArray>
#include <QMutexLocker>
#include <algorithm>
#include <cstring>

#include "core/atomic_file.h"
#include "core/global.h"
#include "core/log_msg.h"
#include "core/paths.h"
#include "core/utils.h"
#include "wireless/cloud_text.h"

namespace {

constexpr uint8_t kValidMark = 0xAA;

bool parseAddress(const std::string& text, uint8_t out[4]) {
    size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        size_t dot = part < 3 ? text.find('.', at) : text.size();
        if (dot == std::string::npos) return false;
        uint32_t v = 0;
        if (!CloudText::toNumber(text.substr(at, dot - at), 255, v)) return false;
        out[part] = static_cast<uint8_t>(v);
        at = dot + 1;
    }
    return true;
}

// 24 hex digits make the 12 bytes of the binary copy.
bool isHexId(const std::string& text) {
    return text.size() == 24 &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(uint8_t(c)); });
}

// Only given characters isHexId accepted; letters of either case give 10-15.
uint8_t hexDigit(char c) {
    return static_cast<uint8_t>(std::isdigit(uint8_t(c)) ? c - '0'
                                                         : std::toupper(uint8_t(c)) - 'A' + 10);
}

// One packed-BCD byte: 0x42 gives 4*10+2 = 42.
uint8_t bcd(uint8_t b) { return static_cast<uint8_t>((b >> 4) * 10 + (b & 0x0F)); }

// A text of the modem's block: at most `length` bytes, up to the first NUL.
void copyText(uint8_t* to, const uint8_t* from, size_t length) {
    // Stops at the first NUL or after length bytes; the destination's remaining bytes keep
    // rebuild's zeros.
    const uint8_t* end = std::find(from, from + length, 0);
    std::copy(from, end, to);
}

void applyPair(uint8_t* block, const std::string& key, const std::string& value) {
    uint32_t n = 0;
    // The id goes in twice: upper-case text at kIdText and packed bytes at kIdBinary, so "0a1B..."
    // gives text "0A1B..." and a first byte of 0x0A.
    if (key == "deviceid" && isHexId(value)) {
        for (size_t i = 0; i < 24; ++i)
            block[CloudProperties::kIdText + i] =
                static_cast<uint8_t>(std::toupper(uint8_t(value[i])));
        for (size_t i = 0; i < 12; ++i)
            block[CloudProperties::kIdBinary + i] =
                static_cast<uint8_t>(hexDigit(value[2 * i]) << 4 | hexDigit(value[2 * i + 1]));
    } else if (key == "cafilename") {
        // The name is cut to 28 bytes with no NUL of its own; the zeroed bytes after it end it.
        size_t n28 = std::min(value.size(), CloudProperties::kCaNameLength);
        std::memcpy(block + CloudProperties::kCaName, value.data(), n28);
    } else if (key == "catype" && CloudText::toNumber(value, 255, n)) {
        block[CloudProperties::kCaType] = static_cast<uint8_t>(n);
    } else if (key == "serveraddress") {
        parseAddress(value, block + CloudProperties::kServerAddress);
    } else if (key == "serverport" && CloudText::toNumber(value, 65535, n)) {
        // The port is stored little-endian: 8080 (0x1F90) gives 0x90, then 0x1F.
        block[CloudProperties::kServerPort] = n & 0xFF;
        block[CloudProperties::kServerPort + 1] = static_cast<uint8_t>(n >> 8);
    }
}

}  // namespace

bool CloudProperties::settable(const std::string& key, const std::string& value) {
    uint32_t n = 0;
    uint8_t address[4];
    if (key == "deviceid") return isHexId(value);
    if (key == "cafilename") return !value.empty() && value.size() <= kCaNameLength;
    if (key == "catype") return CloudText::toNumber(value, 255, n);
    if (key == "serveraddress") return parseAddress(value, address);
    if (key == "serverport") return CloudText::toNumber(value, 65535, n);
    // Any other key is refused.
    return false;
}

bool CloudProperties::load(Pairs& pairs) {
    pairs.clear();
    QByteArray data;
    if (!AtomicFile::read(Paths::map(kFile), data, 3 + kMaxText + 1)) {
        debugPrint("\n CLOUD_BARCODE_FILE OPEN FAILED 1 ");
        return false;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    size_t size = static_cast<size_t>(data.size());
    // Bytes 1-2 hold the text length big-endian: 0x01 0x02 gives 258, above kMaxText, so the file
    // is rejected.
    size_t length = size >= 3 ? static_cast<size_t>(bytes[1] << 8 | bytes[2]) : 0;
    if (size < 3 || bytes[0] != kValidMark || length > kMaxText || size < 3 + length) {
        debugPrint("\n CLOUD_BARCODE_FILE OPEN FAILED 2 ");
        return false;
    }
    // Only `length` bytes of text are parsed; bytes after them in the file are ignored.
    pairs = CloudText::parsePairs(bytes + 3, length);
    return true;
}

bool CloudProperties::store(const Pairs& pairs) {
    std::string text;
    for (const auto& p : pairs) {
        // Pairs are joined as key:value with single spaces, the form parsePairs reads back; a
        // space inside a key or value would split it on reading.
        if (!text.empty()) text += ' ';
        text += p.first + ':' + p.second;
    }
    // Checked before anything is written, so an oversized set leaves the file as it was.
    if (text.size() > kMaxText) return false;
    QByteArray data;
    data.append(static_cast<char>(kValidMark));
    data.append(static_cast<char>(text.size() >> 8));
    data.append(static_cast<char>(text.size() & 0xFF));
    data.append(text.data(), static_cast<int>(text.size()));
    QMutexLocker lock(&Utils::_file_deal_mutex);
    return AtomicFile::write(Paths::map(kFile), data);
}

int CloudProperties::rebuild(uint8_t* block) {
    // Zeroing first makes absent fields read as zero and ends every copied text.
    std::fill(block, block + 132, 0);
    // The modem block counts only when its first byte is the mark; otherwise version and identity
    // stay zero.
    if (g_4G_RAM[0] == kValidMark) {
        // Four BCD bytes form a decimal version: 0x01 0x02 0x03 0x04 gives 1020304, stored
        // little-endian at kVersion.
        uint32_t version = bcd(g_4G_RAM[1]) * 1000000u + bcd(g_4G_RAM[2]) * 10000u +
                           bcd(g_4G_RAM[3]) * 100u + bcd(g_4G_RAM[4]);
        for (int i = 0; i < 4; ++i) block[kVersion + i] = (version >> (8 * i)) & 0xFF;
        // ICCID, IMSI and IMEI come from modem offsets 5, 25 and 40 with at most 20, 15 and 15
        // bytes.
        copyText(block + kIccid, g_4G_RAM + 5, 20);
        copyText(block + kImsi, g_4G_RAM + 25, 15);
        copyText(block + kImei, g_4G_RAM + 40, 15);
    }
    Pairs pairs;
    // An unreadable file leaves the modem part in place and returns 1.
    if (!load(pairs)) return 1;
    // Pairs are applied in stored order, so a repeated key is applied again.
    for (const auto& p : pairs) applyPair(block, p.first, p.second);
    return 0;
}
