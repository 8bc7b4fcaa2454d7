/*
 * Collects one file's bytes into a buffer sized at begin, as pieces arrive at any offset, and
 * records which byte positions have been seen. finish writes the buffer atomically under the
 * shared file mutex, but only after checking full coverage and a CRC-32. begin must come before
 * piece and finish. A failed finish leaves the upload open, so missing pieces can still be sent
 * and finish tried again; a successful finish or cancel clears all state.
 */
#include "wireless/cloud_upload.h"

#include <QByteArray>
#include <QMutexLocker>
#include <QString>
#include <algorithm>

#include "core/atomic_file.h"
#include "core/utils.h"

uint32_t cloudCrc32(const uint8_t* data, size_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        // Branch-free reflected step: 0u - (crc & 1) is all ones only when the low bit is set, so
        // the polynomial is XORed in just then; the bytes "123456789" give 0xCBF43926.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

bool CloudUpload::begin(size_t length) {
    cancel();
    // The accepted lengths are 1 to kMaxFile - 1, so 32767 passes and 32768 fails; the earlier
    // upload has already been dropped even when this check fails.
    if (length == 0 || length >= kMaxFile) return false;
    data_.assign(length, 0);
    have_.assign(length, false);
    open_ = true;
    return true;
}

CloudUpload::Result CloudUpload::piece(size_t offset, const uint8_t* data, size_t count) {
    if (!open_) return Result::NotOpen;
    if (count == 0 || count > kMaxPiece) return Result::BadLength;
    // Written so that a huge offset cannot wrap the sum.
    if (offset > data_.size() || count > data_.size() - offset) return Result::OutOfRange;
    std::copy(data, data + count, data_.begin() + static_cast<std::ptrdiff_t>(offset));
    // received_ counts distinct positions: for a 150-byte file, pieces [0,100) and [50,150) give
    // 150, and the overlap simply takes the newer bytes.
    for (size_t i = offset; i < offset + count; ++i) {
        if (!have_[i]) ++received_;
        have_[i] = true;
    }
    return Result::Ok;
}

CloudUpload::Result CloudUpload::finish(size_t announcedLength, uint32_t crc,
                                        const char* mappedPath) {
    if (!open_) return Result::NotOpen;
    // Fails when the announced length differs from begin's length or when any position is still
    // missing.
    if (announcedLength != data_.size() || received_ != data_.size()) return Result::LengthMismatch;
    if (cloudCrc32(data_.data(), data_.size()) != crc) return Result::CrcMismatch;
    QByteArray bytes(reinterpret_cast<const char*>(data_.data()), static_cast<int>(data_.size()));
    {
        QMutexLocker lock(&Utils::_file_deal_mutex);
        if (!AtomicFile::write(QString::fromUtf8(mappedPath), bytes)) return Result::WriteFailed;
    }
    // State is cleared only after the write succeeded, which frees the buffer.
    cancel();
    return Result::Ok;
}

void CloudUpload::cancel() {
    open_ = false;
    data_.clear();
    have_.clear();
    received_ = 0;
}
