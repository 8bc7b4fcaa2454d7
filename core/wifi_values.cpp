/*
 * Checks the access point settings typed by the user against the limits in the header, and each
 * check returns false at the first rule that fails.
 */
#include "core/wifi_values.h"

namespace WifiValues {

bool validSsid(const QByteArray& utf8) {
    if (utf8.isEmpty() || utf8.size() > kSsidMaxBytes) return false;
    // A broken UTF-8 sequence would not read back as the same name.
    if (QString::fromUtf8(utf8).toUtf8() != utf8) return false;
    for (char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass, so multi-byte UTF-8 characters are allowed, but control bytes,
        // DEL and the comma are refused.
        if (b < 0x20 || b == 0x7F || c == ',') return false;
    }
    return true;
}

bool validPassphrase(const QString& text) {
    if (text.size() < kPassphraseMinLength || text.size() > kPassphraseMaxLength) return false;
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E || c == ',') return false;
    return true;
}

bool validChannel(const QString& text) {
    if (text.isEmpty() || text.size() > 2) return false;
    for (QChar c : text)
        if (!c.isDigit() || c.unicode() > 127) return false;
    const int channel = text.toInt();
    return channel >= kFirstChannel && channel <= kLastChannel;
}

}  // namespace WifiValues
