#pragma once
#include <QByteArray>
#include <QString>

// The access point's settings and the two daemon files made from them.
struct WifiSettings {
    QString ssid;
    QString passphrase;
    int channel = 0;
    int wpa = 2;  // WPA2; a passphrase is always required

    // From the settings file (the factory values when it has none).
    static WifiSettings stored();
    // Whether the settings file holds all three values.
    static bool allStored();
    // What the settings file holds, and for a value it does not hold yet the
    // one of the access point file `hostapdText` when that is acceptable
    // (a box upgraded from a release that kept them in that file alone keeps
    // its network), else the factory one.
    static WifiSettings keptFrom(const QByteArray& hostapdText);
    static WifiSettings factory();
    // Stores all three values at once; false (nothing stored) when one is refused.
    bool store() const;
    bool valid() const;
    bool operator==(const WifiSettings& o) const {
        return ssid == o.ssid && passphrase == o.passphrase && channel == o.channel && wpa == o.wpa;
    }
};

namespace WifiFiles {

// The access point's WPS identity: the same for a box across restarts.
QByteArray deviceUuid();

constexpr const char* kHostapdPath = "/etc/rtl_hostapd_2G.conf";
constexpr const char* kUdhcpdPath = "/etc/udhcpd.conf";

// The access point daemon's file, one setting a line.
QByteArray hostapdFile(const WifiSettings& settings);
// The values of such a file ("key=value" lines); each one that is missing
// there or not acceptable is the one of `otherwise`.
WifiSettings settingsOfHostapdFile(const QByteArray& text, const WifiSettings& otherwise);
// Bigger than any access point file we write or read.
constexpr qint64 kHostapdMaxBytes = 16 * 1024;
// The DHCP server's file: a pool of .150-.199 in the access point's /24,
// the access point itself as router and name server.
QByteArray udhcpdFile(const QString& apAddress);

}  // namespace WifiFiles
