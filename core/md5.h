#pragma once
#include <QCryptographicHash>
#include <QString>
#include <cstddef>
#include <cstdint>

// MD5 digest of a byte stream fed in pieces (file transfers).
class MD5 {
public:
    MD5() : hash_(QCryptographicHash::Md5) {}
    void reset() { hash_.reset(); }
    void update(const void* data, size_t length) {
        hash_.addData(static_cast<const char*>(data), static_cast<int>(length));
    }
    // 16 bytes of digest; the stream may go on after it.
    QByteArray digest() const { return hash_.result(); }
    QString toString() const { return QString::fromLatin1(digest().toHex()); }

private:
    QCryptographicHash hash_;
};
