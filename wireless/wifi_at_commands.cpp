// The WiFi module's "AT+" texts: the PC tool reads and changes the access
// point's settings with them (layouts in the README).
#include <QList>
#include <cstring>

#include "core/global.h"
#include "core/log_msg.h"
#include "core/net_identity.h"
#include "core/wifi_values.h"
#include "protocol/frame_fields.h"
#include "wireless/network_info.h"
#include "wireless/r27_wifi_config.h"

namespace {

// Sent as they stand in the AT+GETVER reply; kWifiPort goes twice into the device information
// block.
constexpr const char* kVersion = "1,0,0";
constexpr const char* kBoardName = "R27N";
constexpr uint16_t kWifiPort = 13769;

QByteArray text(const std::string& s) { return QByteArray::fromStdString(s); }

// Copies as many bytes as NetIdentity returns; the offsets in fillDeviceInfo leave four bytes
// between one address and the next.
void putAddress(uint8_t* at, const std::string& dotted) {
    const auto b = NetIdentity::addressBytes(QString::fromStdString(dotted));
    std::memcpy(at, b.data(), b.size());
}

void putMac(uint8_t* at, const std::string& mac) {
    const auto b = NetIdentity::macBytes(QString::fromStdString(mac));
    std::memcpy(at, b.data(), b.size());
}

// "May  7 2026" -> "2026-05-07".
QByteArray buildDate() {
    // __DATE__ is always "Mmm dd yyyy" with a space-padded day, so the month is found by its three
    // letters and the day and year by fixed positions; a month that matches none stays 1.
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QByteArray date(__DATE__);
    int month = 1;
    for (int m = 0; m < 12; ++m)
        if (date.startsWith(months[m])) month = m + 1;
    // mid(4, 2) of a single-digit day is a space and a digit, so trimmed() is needed before
    // toInt().
    const int day = date.mid(4, 2).trimmed().toInt();
    return date.mid(7, 4) + '-' + QByteArray::number(month).rightJustified(2, '0') + '-' +
           QByteArray::number(day).rightJustified(2, '0');
}

}  // namespace

void R27_WIFI_CONFIG::wifi_AT_cmd_manage(const unsigned char* data, int length,
                                         const sockaddr_in& peer) {
    // A null or empty datagram gets no reply at all.
    if (!data || length <= 0) return;
    const QByteArray reply = answer(QByteArray(reinterpret_cast<const char*>(data), length));
    // An empty answer means nothing is sent, as for a text that does not start with "AT+".
    if (!reply.isEmpty()) hooks_.send(reply, peer);
}

QByteArray R27_WIFI_CONFIG::answer(const QByteArray& received) {
    // Texts that are not commands are dropped silently, while a malformed "AT+" text gets "ERR" so
    // the tool sees the failure.
    if (!received.startsWith("AT+")) {
        debugPrint("NOT AT CMD !!\n");
        return QByteArray();
    }
    // The text itself is never logged: it may carry a passphrase.
    debugPrint("AT CMD!!\n");
    // The length is checked before the line endings are trimmed, so they count toward
    // kMaxCommandLength.
    if (received.size() > static_cast<int>(kMaxCommandLength)) {
        debugPrint("wifi CMD error!!\n");
        return "ERR";
    }
    QByteArray command = received;
    while (command.endsWith('\n') || command.endsWith('\r')) command.chop(1);
    // Only SETDATA is chosen by its first field; every other command must match the whole trimmed
    // text, so "AT+RST,1" is answered "ERR".
    const QList<QByteArray> fields = command.split(',');
    const QByteArray& head = fields.front();
    if (command == "AT+CHECKDATA") {
        debugPrint("wifi query CMD!!\n");
        return checkData();
    }
    if (head.startsWith("AT+SETDATA=")) return setData(fields);
    if (command == "AT+RST") {
        debugPrint("wifi reset CMD!!\n");
        // This only raises the request; the WiFi thread restarts the access point later, so the
        // reply goes out first.
        set_wifi_reset_flag();
        return "OK+RST";
    }
    if (command == "AT+RESTORE") {
        debugPrint("wifi restore CMD!!\n");
        return restore();
    }
    if (command == "AT+GETVER") {
        debugPrint("wifi get version CMD!!\n");
        // The reply reads "OK+GETVER=1,0,0,<yyyy-mm-dd>,<hh:mm:ss>,R27N", the date and time being
        // those of the build.
        return QByteArray("OK+GETVER=") + kVersion + ',' + buildDate() + ',' + __TIME__ + ',' +
               kBoardName;
    }
    debugPrint("wifi CMD error!!\n");
    return "ERR";
}

QByteArray R27_WIFI_CONFIG::checkData() {
    const WifiSettings s = wifi_config_file_read();
    // The fields are the SSID, channel, WPA mode, 1 when switched on or 0 when off, and the
    // bring-up state 0 to 3, followed by five interface values, each "ERR" when that value is not
    // available.
    QByteArray out = "OK+CHECKDATA=" + s.ssid.toUtf8() + ',' + QByteArray::number(s.channel) + ',' +
                     QByteArray::number(s.wpa) + ',' + (switchedOff() ? "0" : "1") + ',' +
                     QByteArray::number(state());
    for (int what : {NetworkInfo::Wlan0Address, NetworkInfo::Wlan0Mac, NetworkInfo::Wlan1Address,
                     NetworkInfo::Wlan1Gateway, NetworkInfo::Wlan1Mac})
        out += ',' + text(get_network_info(what));
    return out;
}

// AT+SETDATA=1,<ssid>,<channel>   the network's name and channel
// AT+SETDATA=2,<passphrase>       the passphrase
// AT+SETDATA=3,<ssid>,<passphrase>,<channel>
// Every value is checked before anything is stored or written.
QByteArray R27_WIFI_CONFIG::setData(const QList<QByteArray>& fields) {
    // The variant is whatever follows "=" in the first field, so "AT+SETDATA=1,<ssid>,6" gives "1"
    // and exactly three fields.
    const QByteArray variant = fields.front().mid(static_cast<int>(std::strlen("AT+SETDATA=")));
    // Starting from the present settings lets a variant that sets only some values keep the
    // others.
    WifiSettings s = wifi_config_file_read();
    QByteArray ssid, passphrase, channel;
    // The field count must match the variant exactly; an extra comma inside a value also ends in
    // ERR+SETDATA=FIELDS.
    if (variant == "1" && fields.size() == 3) {
        debugPrint("wifi name set CMD!!\n");
        ssid = fields[1];
        channel = fields[2];
    } else if (variant == "2" && fields.size() == 2) {
        debugPrint("wifi passphrase set CMD!!\n");
        passphrase = fields[1];
    } else if (variant == "3" && fields.size() == 4) {
        debugPrint("wifi ap set CMD!!\n");
        ssid = fields[1];
        passphrase = fields[2];
        channel = fields[3];
    } else {
        debugPrint("wifi CMD error!!\n");
        return "ERR+SETDATA=FIELDS";
    }
    // Variant 2 leaves the SSID and channel untouched, and variant 1 leaves the passphrase
    // untouched.
    if (variant != "2") {
        if (!WifiValues::validSsid(ssid)) return "ERR+SETDATA=SSID";
        if (!WifiValues::validChannel(QString::fromLatin1(channel))) return "ERR+SETDATA=CHANNEL";
        s.ssid = QString::fromUtf8(ssid);
        // toInt is used only after validChannel has accepted the same text.
        s.channel = channel.toInt();
    }
    if (variant != "1") {
        // Checked as bytes: a non-ASCII byte must not turn into an accepted character.
        for (char c : passphrase)
            if (static_cast<unsigned char>(c) > 0x7E) return "ERR+SETDATA=PASSPHRASE";
        if (!WifiValues::validPassphrase(QString::fromLatin1(passphrase)))
            return "ERR+SETDATA=PASSPHRASE";
        s.passphrase = QString::fromLatin1(passphrase);
    }
    // The store may write now, keep the settings for later, or find nothing changed; reply() turns
    // its result into the answer text.
    return reply("SETDATA", settings_.take(s));
}

QByteArray R27_WIFI_CONFIG::restore() {
    // Restore goes through the same store, so factory settings that are already in place write
    // nothing.
    return reply("RESTORE", settings_.take(WifiSettings::factory()));
}

void R27_WIFI_CONFIG::fillDeviceInfo(uint8_t* block) {
    using FrameField::put16;
    // Zeroing first means every value that reads "ERR" leaves its bytes at zero.
    std::memset(block, 0, 161);
    block[0] = switchedOff() ? 0 : 1;  // mode: 1 access point, 0 off
    const std::string wlan0Mac = get_network_info(NetworkInfo::Wlan0Mac);
    if (wlan0Mac != "ERR") putMac(block + 1, wlan0Mac);
    put16(block + 71, kWifiPort);
    const std::string wlan0 = get_network_info(NetworkInfo::Wlan0Address);
    if (wlan0 != "ERR") putAddress(block + 73, wlan0);
    if (wlan0Mac != "ERR") putMac(block + 77, wlan0Mac);
    put16(block + 147, kWifiPort);
    const std::string wlan1 = get_network_info(NetworkInfo::Wlan1Address);
    if (wlan1 != "ERR") {
        putAddress(block + 149, wlan1);
        // The mask is fixed at /24, and it is written only when wlan1 has an address.
        putAddress(block + 153, "255.255.255.0");
    }
    const std::string gateway = get_network_info(NetworkInfo::Wlan1Gateway);
    if (gateway != "ERR") putAddress(block + 157, gateway);
}
