/*
 * Moves the access point settings between the settings file and the daemons' files. WifiSettings
 * reads the three stored values, falls back value by value on an existing hostapd file, and checks
 * and stores them together. WifiFiles renders hostapd's key=value file and udhcpd's file, and
 * parses the hostapd file back into settings.
 */
#include "wireless/wifi_files.h"

#include <QCryptographicHash>
#include <algorithm>

#include "core/config_engine.h"
#include "core/global.h"
#include "core/wifi_values.h"

WifiSettings WifiSettings::stored() {
    ConfigEngine* config = ConfigEngine::pInstance();
    WifiSettings s;
    s.ssid = config->read_config_variant(ConfigItem::WifiSsid).toString();
    s.passphrase = config->read_config_variant(ConfigItem::WifiPassphrase).toString();
    s.channel = config->read_config_variant(ConfigItem::WifiChannel).toInt();
    return s;
}

bool WifiSettings::allStored() {
    const ConfigEngine* config = ConfigEngine::pInstance();
    return config->is_stored(ConfigItem::WifiSsid) &&
           config->is_stored(ConfigItem::WifiPassphrase) &&
           config->is_stored(ConfigItem::WifiChannel);
}

WifiSettings WifiSettings::keptFrom(const QByteArray& hostapdText) {
    const ConfigEngine* config = ConfigEngine::pInstance();
    WifiSettings s = stored();
    // File values already fall back to the stored ones, so an unacceptable file value keeps the
    // stored one; after that, only values missing from the settings file take the file's.
    const WifiSettings file = WifiFiles::settingsOfHostapdFile(hostapdText, s);
    if (!config->is_stored(ConfigItem::WifiSsid)) s.ssid = file.ssid;
    if (!config->is_stored(ConfigItem::WifiPassphrase)) s.passphrase = file.passphrase;
    if (!config->is_stored(ConfigItem::WifiChannel)) s.channel = file.channel;
    return s;
}

WifiSettings WifiSettings::factory() {
    WifiSettings s;
    s.ssid = WifiValues::kFactorySsid;
    s.passphrase = WifiValues::kFactoryPassphrase;
    s.channel = WifiValues::kFactoryChannel;
    return s;
}

bool WifiSettings::valid() const {
    // The channel is checked through its text, so 6 is validated as "6".
    return WifiValues::validSsid(ssid) && WifiValues::validPassphrase(passphrase) &&
           WifiValues::validChannel(QString::number(channel));
}

bool WifiSettings::store() const {
    // Checking all three first means either all are handed to ConfigEngine in one call or none
    // are.
    if (!valid()) return false;
    return ConfigEngine::pInstance()->write_config_variants({
        {ConfigItem::WifiSsid, ssid},
        {ConfigItem::WifiPassphrase, passphrase},
        {ConfigItem::WifiChannel, channel},
    });
}

namespace WifiFiles {

QByteArray deviceUuid() {
    // Our own, stable per box: made from the chip identifier.
    const QByteArray hex =
        QCryptographicHash::hash(
            QByteArray(reinterpret_cast<const char*>(g_pid), sizeof g_pid) + "wps",
            QCryptographicHash::Md5)
            .toHex();
    // The 32 hex digits are cut 8-4-4-4-12 into the usual UUID text form.
    return hex.mid(0, 8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-' +
           hex.mid(20, 12);
}

QByteArray hostapdFile(const WifiSettings& s) {
    QByteArray out;
    auto line = [&out](const QByteArray& text) { out += text + '\n'; };
    line("interface=wlan0");
    // The SSID is written as UTF-8 and the passphrase as Latin-1, matching how
    // settingsOfHostapdFile decodes them, so a written file reads back to the same settings.
    line("ssid=" + s.ssid.toUtf8());
    line("ctrl_interface=/var/run/hostapd");
    line("channel=" + QByteArray::number(s.channel));
    line("hw_mode=g");
    line("driver=rtl871xdrv");
    // wpa is written here but never read back by settingsOfHostapdFile, so the value from
    // `otherwise` is kept.
    line("wpa=" + QByteArray::number(s.wpa));
    line("wpa_passphrase=" + s.passphrase.toLatin1());
    line("wpa_key_mgmt=WPA-PSK");
    line("wpa_pairwise=CCMP");
    line("ieee80211n=1");
    line("ht_capab=[SHORT-GI-20][SHORT-GI-40][HT40+]");
    line("eap_server=1");
    line("wps_state=2");
    line("uuid=" + deviceUuid());
    line("device_name=RTL8192CU");
    line("manufacturer=Realtek");
    line("model_name=RTW_SOFTAP");
    line("model_number=WLAN_CU");
    line("serial_number=12345");
    line("device_type=6-0050F204-1");
    line("os_version=01020300");
    line("config_methods=label display push_button keypad");
    line("beacon_int=100");
    line("wme_enabled=1");
    line("max_num_sta=8");
    line("wpa_group_rekey=86400");
    return out;
}

WifiSettings settingsOfHostapdFile(const QByteArray& text, const WifiSettings& otherwise) {
    WifiSettings s = otherwise;
    for (QByteArray line : text.split('\n')) {
        // Chopping a trailing CR lets files with CRLF line endings parse the same way.
        if (line.endsWith('\r')) line.chop(1);
        const int equals = line.indexOf('=');
        // Comment lines are skipped, as are lines with no '=' or an empty key (the '=' at position
        // 0).
        if (line.startsWith('#') || equals <= 0) continue;
        const QByteArray key = line.left(equals);
        // The value is everything after the first '=', so "ssid=a=b" gives the SSID "a=b"; when a
        // key repeats, its last acceptable line wins.
        const QByteArray value = line.mid(equals + 1);
        if (key == "ssid" && WifiValues::validSsid(value)) {
            s.ssid = QString::fromUtf8(value);
        } else if (key == "wpa_passphrase") {
            // Checked as bytes: a non-ASCII byte must not turn into an accepted character.
            const QString passphrase = QString::fromLatin1(value);
            if (std::all_of(value.begin(), value.end(),
                            [](char c) { return static_cast<unsigned char>(c) <= 0x7E; }) &&
                WifiValues::validPassphrase(passphrase))
                s.passphrase = passphrase;
        } else if (key == "channel" && WifiValues::validChannel(QString::fromLatin1(value))) {
            s.channel = value.toInt();
        }
    }
    return s;
}

QByteArray udhcpdFile(const QString& apAddress) {
    const QByteArray address = apAddress.toLatin1();
    // The prefix runs up to and including the last dot, so a.b.c.d gives a pool from a.b.c.150 to
    // a.b.c.199; an address with no dot gives an empty prefix.
    const QByteArray prefix = address.left(address.lastIndexOf('.') + 1);
    QByteArray out;
    auto line = [&out](const QByteArray& text) { out += text + '\n'; };
    line("start  " + prefix + "150");
    line("end  " + prefix + "199");
    line("interface wlan0");
    line("option dns " + address);
    line("option router " + address);
    line("option subnet 255.255.255.0");
    line("option domain local");
    line("option lease 86400");
    return out;
}

}  // namespace WifiFiles
