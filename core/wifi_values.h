#pragma once
#include <QByteArray>
#include <QString>

// The access point's settings as the WiFi daemons accept them. Each value
// ends up alone on a line of the access point file, and the PC tool sends
// them as comma-separated fields: a value that holds a line break, another
// control character or a comma is refused, so it can neither add a line to
// that file nor shift the fields.
namespace WifiValues {

constexpr const char* kFactorySsid = "KEL-WIFI_C1";
constexpr const char* kFactoryPassphrase = "57190346";
constexpr int kFactoryChannel = 6;

constexpr int kSsidMaxBytes = 32;
constexpr int kPassphraseMinLength = 8;
constexpr int kPassphraseMaxLength = 63;
constexpr int kFirstChannel = 1;
constexpr int kLastChannel = 13;

// 1-32 bytes of UTF-8, no control character, no comma.
bool validSsid(const QByteArray& utf8);
inline bool validSsid(const QString& text) { return validSsid(text.toUtf8()); }
// 8-63 printable ASCII characters, no comma.
bool validPassphrase(const QString& text);
// A decimal channel number 1-13.
bool validChannel(const QString& text);

}  // namespace WifiValues
