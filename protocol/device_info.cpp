// Discovery, device information and the Ethernet settings (command 0xA4),
// and the bar code (command 0xA2).
#include "protocol/device_info.h"

#include <unistd.h>

#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <cstring>

#include "core/config_engine.h"
#include "core/global.h"
#include "core/kelrampara.h"
#include "core/log_msg.h"
#include "core/net_identity.h"
#include "core/timed_duties.h"
#include "core/utils.h"
#include "protocol/frame_fields.h"
#include "protocol/message_deal.h"

using namespace FrameField;

namespace {

constexpr uint8_t kSubIpSet = 1;
constexpr uint8_t kSubSearch = 3;
constexpr uint8_t kSubDeviceInfo = 16;
constexpr uint8_t kSubSetBarcode = 30;
constexpr uint8_t kSubReadBarcode = 31;

constexpr uint8_t kBarcodeMismatch = 2;
constexpr uint8_t kBarcodeEmpty = 5;
// What the machine state page shows on its line after "SN: ".
constexpr size_t kBarcodeMaxLength = 32;

// A bar code is printable ASCII without blanks at its ends: it goes into an
// INI file, onto the panel and into answers as it is.
bool barcodeAllowed(const uint8_t* text, size_t length) {
    if (length > kBarcodeMaxLength || text[0] == ' ' || text[length - 1] == ' ') return false;
    return std::all_of(text, text + length, [](uint8_t c) { return c >= 0x20 && c < 0x7F; });
}

QMutex wirelessMutex;
std::function<void(uint8_t*)> wirelessBlock;
// Storing a bar code writes, syncs and reads back what the file holds: two
// tools storing theirs at once would each read the other's and be told of
// a mismatch. One at a time; reads of the bar code do not wait for it.
QMutex barcodeStoreMutex;

void putAddress(uint8_t* at, const QString& dotted) {
    const auto b = NetIdentity::addressBytes(dotted);
    std::memcpy(at, b.data(), b.size());
}

void putMac(uint8_t* at, const QString& mac) {
    const auto b = NetIdentity::macBytes(mac);
    std::memcpy(at, b.data(), b.size());
}

int netEthSearch(uint8_t* body) {
    const NetIdentity::Values v = NetIdentity::current();
    uint8_t* a = body + kPayload;
    std::memset(a, 0, 25);
    a[0] = kDone;
    a[1] = kSubSearch;
    a[2] = 22;
    putMac(body + 15, v.mac);
    putAddress(body + 21, v.ip);
    putAddress(body + 25, v.mask);
    putAddress(body + 29, v.gateway);
    put16(body + 33, static_cast<uint16_t>(g_port.load()));
    return 25;
}

int getDeviceInfo(uint8_t* body) {
    const NetIdentity::Values v = NetIdentity::current();
    std::function<void(uint8_t*)> wireless;
    {
        QMutexLocker lock(&wirelessMutex);
        wireless = wirelessBlock;
    }
    const size_t length = wireless ? DeviceInfo::kWirelessAnswerLength : DeviceInfo::kAnswerLength;
    uint8_t* a = body + kPayload;
    std::memset(a, 0, length);
    a[0] = kDone;
    a[1] = kSubDeviceInfo;
    a[2] = 0x74;
    a[3] = 1;
    a[4] = 1;
    const uint8_t model[] = {0x52, 0x8D, 0x3C, 11, 0, 2};
    std::memcpy(body + 15, model, sizeof model);
    const QByteArray barcode = v.barcode.toUtf8().left(16);
    std::memcpy(body + 21, barcode.constData(), static_cast<size_t>(barcode.size()));
    std::memcpy(body + 37, g_pid, sizeof g_pid);
    putMac(body + 197, v.mac);
    put16(body + 203, static_cast<uint16_t>(g_port.load()));
    putAddress(body + 205, v.ip);
    putAddress(body + 209, v.mask);
    putAddress(body + 213, v.gateway);
    if (wireless) wireless(body + DeviceInfo::kWirelessAt);
    return static_cast<int>(length);
}

int netIpSet(uint8_t* body, size_t length) {
    if (!holds(length, 28)) return status(body, kRefused);
    const uint16_t port = u16(body + 26);
    QString why;
    if (port == 0 || !NetIdentity::storeSettings(body + 14, body + 18, body + 22, port, &why)) {
        debugPrint("\n net_ip_set refused: %s\n", port == 0 ? "port 0" : why.toUtf8().constData());
        return status(body, kRefused);
    }
    if (port != g_port) {
        // The control port is opened at start-up: the new one needs a restart.
        g_port = port;
        TimedDuties::requestReboot();
    }
    // The pages that show the address follow it (and persist what changed).
    KelRamPara::pInstance()->test_signal(1);
    return status(body, kDone);
}

int setBarcode(uint8_t* body, size_t length) {
    // The answer overwrites the length field: read it first.
    const uint16_t field = holds(length, 13) ? u16(body + 11) : 0;
    body[kPayload + 1] = kSubSetBarcode;
    if (field <= 2) {
        body[kPayload] = kBarcodeEmpty;
        return 2;
    }
    // The text must be in the request: never read past what arrived.
    if (!holds(length, 13 + size_t{field} - 2)) {
        body[kPayload] = kRefused;
        return 2;
    }
    if (!barcodeAllowed(body + 13, field - 2u)) {
        body[kPayload] = kRefused;
        return 2;
    }
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(body + 13), field - 2);
    QMutexLocker lock(&barcodeStoreMutex);
    ConfigEngine* config = ConfigEngine::pInstance();
    bool written = config->write_config_variant(ConfigItem::Barcode, text);
    Utils::system_mutex("sync");
    ::usleep(100000);
    // What counts is what the file holds now, not the value in memory.
    const QString stored = config->stored_config_variant(ConfigItem::Barcode).toString();
    NetIdentity::setBarcode(config->read_config_variant(ConfigItem::Barcode).toString());
    body[kPayload] = written && stored == text ? kDone : kBarcodeMismatch;
    return 2;
}

int readBarcode(uint8_t* body) {
    const QByteArray text = NetIdentity::current().barcode.toUtf8().left(
        static_cast<int>(message_deal::kMaxAnswer - 4));
    const size_t n = static_cast<size_t>(text.size());
    body[kPayload] = kDone;
    body[kPayload + 1] = kSubReadBarcode;
    put16(body + 12, static_cast<uint16_t>(n + 2));
    std::memcpy(body + 14, text.constData(), n);
    return static_cast<int>(n + 4);
}

}  // namespace

void DeviceInfo::setWirelessBlock(std::function<void(uint8_t*)> fill) {
    QMutexLocker lock(&wirelessMutex);
    wirelessBlock = std::move(fill);
}

int message_deal::net_commands(uint8_t* body, size_t length) {
    if (!holds(length, kPayload + 1)) return 0;
    switch (body[kPayload]) {
        case kSubIpSet:
            return netIpSet(body, length);
        case kSubSearch:
            return netEthSearch(body);
        case kSubDeviceInfo:
            return getDeviceInfo(body);
        default:
            return 0;
    }
}

int message_deal::barcode_commands(uint8_t* body, size_t length) {
    if (!holds(length, kPayload + 1)) return 0;
    switch (body[kPayload]) {
        case kSubSetBarcode:
            return setBarcode(body, length);
        case kSubReadBarcode:
            return readBarcode(body);
        default:
            return 0;
    }
}
