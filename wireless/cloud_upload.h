#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// One certificate upload from the cloud service: pieces may come in any
// order; the stored file is replaced only when every byte arrived and the
// whole file's CRC-32 matches.
class CloudUpload {
public:
    static constexpr size_t kMaxFile = 32768;  // a file of this length or more does not fit
    static constexpr size_t kMaxPiece = 1499;

    enum class Result {
        Ok,
        NotOpen,
        OutOfRange,
        BadLength,
        LengthMismatch,
        CrcMismatch,
        WriteFailed
    };

    // Starts an upload of `length` bytes, dropping any unfinished one.
    bool begin(size_t length);
    // Takes `count` bytes for `offset`; a piece already received again is not counted twice.
    Result piece(size_t offset, const uint8_t* data, size_t count);
    // Checks the upload and writes it atomically to `mappedPath`; the upload ends on success.
    Result finish(size_t announcedLength, uint32_t crc, const char* mappedPath);
    void cancel();

    bool open() const { return open_; }
    size_t received() const { return received_; }  // g_4gsendfile_len

private:
    bool open_ = false;
    std::vector<uint8_t> data_;
    std::vector<bool> have_;
    size_t received_ = 0;
};

// The usual CRC-32 (reflected, polynomial 0xEDB88320).
uint32_t cloudCrc32(const uint8_t* data, size_t length);
