/*
 * Maps a range of physical memory through /dev/mem so hardware registers can be read and written
 * as 32-bit words. map() drops any earlier mapping first. When nothing is mapped or an access
 * falls outside the length, read32 returns 0 and write32 does nothing.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "hal/linux/linux_board.h"

namespace hal {
namespace {

class LinuxRegisterWindow : public RegisterWindow {
public:
    ~LinuxRegisterWindow() override { unmap(); }
    bool map(uint32_t physicalBase, uint32_t length) override {
        unmap();
        fd_ = ::open("/dev/mem", O_RDWR | O_SYNC | O_CLOEXEC);
        if (fd_ < 0) return false;
        void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, physicalBase);
        if (p == MAP_FAILED) {
            unmap();
            return false;
        }
        base_ = static_cast<volatile uint32_t*>(p);
        length_ = length;
        return true;
    }
    void unmap() override {
        if (base_) ::munmap(const_cast<uint32_t*>(base_), length_);
        if (fd_ >= 0) ::close(fd_);
        base_ = nullptr;
        fd_ = -1;
    }
    uint32_t read32(uint32_t offset) override {
        // Offsets are in bytes and are divided into word indexes. With a length of 16, offset 12
        // is the last one accepted.
        return (base_ && offset + 4 <= length_) ? base_[offset / 4] : 0;
    }
    void write32(uint32_t offset, uint32_t value) override {
        if (base_ && offset + 4 <= length_) base_[offset / 4] = value;
    }

private:
    int fd_ = -1;
    // Volatile makes every access reach the hardware, so no read or write is cached or merged
    // away.
    volatile uint32_t* base_ = nullptr;
    uint32_t length_ = 0;
};

}  // namespace

std::unique_ptr<RegisterWindow> openLinuxRegisterWindow() {
    return std::make_unique<LinuxRegisterWindow>();
}

}  // namespace hal
