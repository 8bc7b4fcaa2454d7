#pragma once
// An upgrade package on the USB stick, opened once for the whole of its
// upgrade: every child is read from the file that was checked, and a stick
// pulled meanwhile is noticed.
#include <sys/types.h>

#include <QString>
#include <cstdint>

class StickPackage {
public:
    StickPackage() = default;
    StickPackage(const StickPackage&) = delete;
    StickPackage& operator=(const StickPackage&) = delete;
    ~StickPackage();

    // Opens the regular file `mappedPath` of the stick's folder `mappedFolder`
    // (Paths::openInside); false with the reason.
    bool open(const QString& mappedPath, const QString& mappedFolder, QString* why);
    const QString& path() const { return path_; }
    uint64_t size() const { return size_; }
    // Reads `length` bytes at `offset`; false when they are not all there.
    bool read(uint64_t offset, uint32_t length, uint8_t* out) const;
    // Whether the stick still holds this very file: pulled, its path leads
    // to nothing (or to another file once the stick is back).
    bool present() const;

private:
    int fd_ = -1;
    QString path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    uint64_t size_ = 0;
};
