/*
 * Keeps the network identity globals behind one lock, converts addresses between dotted text and
 * bytes, and checks and stores new Ethernet settings. storeSettings validates first and writes
 * every item to the settings file in one call. Only after that succeeds does it update the globals
 * and the TCP port and call Utils::initIPAddress, so a refused or unstored setting leaves the
 * running identity as it was.
 */
#include "core/net_identity.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include "core/config_engine.h"
#include "core/global.h"
#include "core/log_msg.h"
#include "core/utils.h"

namespace NetIdentity {

namespace {

// A function-local static is built on its first use, so the lock already exists when any caller
// reaches it.
QMutex& lock() {
    static QMutex m;
    return m;
}

uint32_t word(const uint8_t b[4]) {
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

bool hostAddress(uint32_t address, uint32_t mask, const char* what, QString* why) {
    auto refuse = [&](const QString& text) {
        if (why) *why = QString("%1 %2").arg(what, text);
        return false;
    };
    // A first octet of 0 is this network, 127 is loopback, and 224 and above is multicast or
    // reserved.
    uint32_t first = address >> 24;
    if (first == 0 || first == 127 || first >= 224) return refuse("is not a unicast address");
    uint32_t host = address & ~mask;
    if (host == 0 || host == ~mask) return refuse("is the subnet's own or broadcast address");
    return true;
}

}  // namespace

Values current() {
    QMutexLocker l(&lock());
    return {g_str_ip, g_srt_mask, g_str_gateway, g_str_mac, g_str_barcode};
}

QString ip() {
    QMutexLocker l(&lock());
    return g_str_ip;
}

void setAddress(const QString& ip, const QString& mask, const QString& gateway) {
    QMutexLocker l(&lock());
    g_str_ip = ip;
    g_srt_mask = mask;
    g_str_gateway = gateway;
}

void setMac(const QString& mac) {
    QMutexLocker l(&lock());
    g_str_mac = mac;
}

void setBarcode(const QString& barcode) {
    QMutexLocker l(&lock());
    g_str_barcode = barcode;
}

QString dotted(const uint8_t* b) {
    return QString("%1.%2.%3.%4").arg(b[0]).arg(b[1]).arg(b[2]).arg(b[3]);
}

// A part count other than four, a part that is no number, or a value over 255 gives all zeros,
// never a partial address.
std::array<uint8_t, 4> addressBytes(const QString& text) {
    std::array<uint8_t, 4> out{};
    const QStringList parts = text.split('.');
    if (parts.size() != 4) return out;
    std::array<uint8_t, 4> b{};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        uint v = parts[i].toUInt(&ok);
        if (!ok || v > 255) return out;
        b[static_cast<size_t>(i)] = static_cast<uint8_t>(v);
    }
    return b;
}

// Unlike addressBytes, a bad or missing part zeroes only its own byte, and parts past the sixth
// are ignored.
std::array<uint8_t, 6> macBytes(const QString& mac) {
    std::array<uint8_t, 6> out{};
    const QStringList parts = mac.split(':');
    for (int i = 0; i < 6 && i < parts.size(); ++i) {
        bool ok = false;
        uint v = parts[i].toUInt(&ok, 16);
        out[static_cast<size_t>(i)] = ok && v <= 255 ? static_cast<uint8_t>(v) : 0;
    }
    return out;
}

bool validHostSettings(const uint8_t ip[4], const uint8_t mask[4], const uint8_t gateway[4],
                       QString* why) {
    uint32_t m = word(mask);
    uint32_t ones = 0;
    while (ones < 32 && (m & (0x80000000u >> ones))) ++ones;
    // A shift by 32 would be undefined, hence the separate zero case.
    uint32_t contiguous = ones == 0 ? 0 : ~0u << (32 - ones);
    // A /30 leaves two usable hosts, while /31 and /32 leave none under hostAddress's rule.
    if (m != contiguous || ones < 1 || ones > 30) {
        if (why) *why = "the subnet mask " + dotted(mask) + " is not a mask of 1 to 30 bits";
        return false;
    }
    uint32_t a = word(ip), g = word(gateway);
    if (!hostAddress(a, m, "the address", why)) return false;
    if (!hostAddress(g, m, "the gateway", why)) return false;
    if ((a & m) != (g & m) || a == g) {
        if (why) *why = "the gateway " + dotted(gateway) + " is not another host of the subnet";
        return false;
    }
    return true;
}

bool storeSettings(const uint8_t ip[4], const uint8_t mask[4], const uint8_t gateway[4],
                   uint16_t port, QString* why) {
    QString fault;
    if (!validHostSettings(ip, mask, gateway, &fault)) {
        // Refused whole: a box given an address it cannot use would be lost to the PC.
        writeLogMsg(2, "network settings refused: " + fault);
        if (why) *why = fault;
        return false;
    }
    const QString ipText = dotted(ip), maskText = dotted(mask), gatewayText = dotted(gateway);
    std::vector<std::pair<ConfigItem::ConfigName, QVariant>> items = {
        {ConfigItem::IPAddress, ipText},
        {ConfigItem::GateWay, gatewayText},
        {ConfigItem::SubNetMask, maskText}};
    if (port != 0) items.push_back({ConfigItem::TcpPort, port});
    if (!ConfigEngine::pInstance()->write_config_variants(items)) {
        writeLogMsg(1, "network settings could not be stored");
        if (why) *why = "the settings file could not be written";
        return false;
    }
    setAddress(ipText, maskText, gatewayText);
    if (port != 0) g_int_tcp_port = port;
    writeLogMsg(
        3, QString("network settings: %1 mask %2 gateway %3").arg(ipText, maskText, gatewayText));
    Utils::initIPAddress();
    return true;
}

}  // namespace NetIdentity
