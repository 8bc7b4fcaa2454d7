#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "hal/sim/sim_devices.h"

namespace hal::sim {
namespace {

// A flash partition kept in a file of the partition's size. Erase sets bytes
// to 0xFF; programming can only clear bits, as on NOR flash.
class SimMtd : public MtdPartition {
public:
    SimMtd(MtdSpec spec, int fd) : spec_(std::move(spec)), fd_(fd) {}
    ~SimMtd() override { ::close(fd_); }
    bool geometry(MtdGeometry& out) override {
        out.size = spec_.size;
        out.eraseSize = spec_.eraseSize;
        out.writeSize = spec_.writeSize;
        return true;
    }
    bool unlock(uint32_t offset, uint32_t length) override { return inside(offset, length); }
    bool erase(uint32_t offset, uint32_t length) override {
        if (!inside(offset, length) || offset % spec_.eraseSize || length % spec_.eraseSize)
            return false;
        std::vector<uint8_t> ones(length, 0xFF);
        return ::pwrite(fd_, ones.data(), length, offset) == static_cast<ssize_t>(length);
    }
    ssize_t writeAt(const void* data, size_t length, uint32_t offset) override {
        if (!inside(offset, length)) return -1;
        std::vector<uint8_t> cells(length);
        if (::pread(fd_, cells.data(), length, offset) != static_cast<ssize_t>(length)) return -1;
        const auto* in = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < length; ++i) cells[i] &= in[i];
        return ::pwrite(fd_, cells.data(), length, offset);
    }
    ssize_t readAt(void* data, size_t length, uint32_t offset) override {
        if (!inside(offset, length)) return -1;
        return ::pread(fd_, data, length, offset);
    }

private:
    bool inside(uint64_t offset, uint64_t length) const { return offset + length <= spec_.size; }
    MtdSpec spec_;
    int fd_;
};

}  // namespace

std::unique_ptr<MtdPartition> openSimMtd(const MtdSpec& spec, const std::string& file) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) != spec.size) {
        // A fresh (or resized) partition reads as erased flash.
        std::vector<uint8_t> ones(spec.eraseSize, 0xFF);
        bool ok = ::ftruncate(fd, 0) == 0;
        for (uint32_t off = 0; ok && off < spec.size; off += spec.eraseSize)
            ok = ::pwrite(fd, ones.data(), ones.size(), off) == static_cast<ssize_t>(ones.size());
        if (!ok) {
            ::close(fd);
            return nullptr;
        }
    }
    return std::make_unique<SimMtd>(spec, fd);
}

}  // namespace hal::sim
