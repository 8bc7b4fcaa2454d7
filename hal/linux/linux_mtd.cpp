/*
 * Wraps the character device of a flash MTD partition. Geometry, unlock and erase are MTD ioctls
 * on byte ranges. Reads and writes use pread and pwrite at absolute offsets, so callers never
 * share or move a file position. Flash programming can only clear bits, so a range is normally
 * erased before it is rewritten.
 */
#include <fcntl.h>
#include <mtd/mtd-user.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "hal/linux/linux_board.h"

namespace hal {
namespace {

class LinuxMtd : public MtdPartition {
public:
    explicit LinuxMtd(int fd) : fd_(fd) {}
    ~LinuxMtd() override { ::close(fd_); }
    bool geometry(MtdGeometry& out) override {
        mtd_info_user info{};
        // The size, erase size and write size come from the kernel's MEMGETINFO, and out is left
        // untouched when the ioctl fails.
        if (::ioctl(fd_, MEMGETINFO, &info) < 0) return false;
        out.size = info.size;
        out.eraseSize = info.erasesize;
        out.writeSize = info.writesize;
        return true;
    }
    bool unlock(uint32_t offset, uint32_t length) override {
        erase_info_user e{offset, length};
        return ::ioctl(fd_, MEMUNLOCK, &e) >= 0;
    }
    bool erase(uint32_t offset, uint32_t length) override {
        erase_info_user e{offset, length};
        return ::ioctl(fd_, MEMERASE, &e) >= 0;
    }
    ssize_t writeAt(const void* data, size_t length, uint32_t offset) override {
        return ::pwrite(fd_, data, length, offset);
    }
    ssize_t readAt(void* data, size_t length, uint32_t offset) override {
        return ::pread(fd_, data, length, offset);
    }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<MtdPartition> openLinuxMtd(const std::string& path) {
    // With O_SYNC, each write returns only once the data has been passed to the device.
    int fd = ::open(path.c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<LinuxMtd>(fd);
}

}  // namespace hal
