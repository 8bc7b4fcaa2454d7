/*
 * Flash partitions backed by host files. openSimMtd opens the file, creating it if needed, and
 * when the file's size is not the configured one it rewrites the file as erased flash. SimMtd then
 * answers geometry from the configuration and reads, writes and erases with pread and pwrite, with
 * inside bounding every access by the partition size.
 */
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
    SimMtd(MtdConfig config, int fd) : config_(std::move(config)), fd_(fd) {}
    ~SimMtd() override { ::close(fd_); }
    bool geometry(MtdGeometry& out) override {
        out.size = config_.size;
        out.eraseSize = config_.eraseSize;
        out.writeSize = config_.writeSize;
        return true;
    }
    bool unlock(uint32_t offset, uint32_t length) override { return inside(offset, length); }
    bool erase(uint32_t offset, uint32_t length) override {
        // Erase must be block-aligned: with eraseSize 4096, offset 4096 and length 8192 pass,
        // while offset 100 fails.
        if (!inside(offset, length) || offset % config_.eraseSize || length % config_.eraseSize)
            return false;
        std::vector<uint8_t> ones(length, 0xFF);
        return ::pwrite(fd_, ones.data(), length, offset) == static_cast<ssize_t>(length);
    }
    ssize_t writeAt(const void* data, size_t length, uint32_t offset) override {
        if (!inside(offset, length)) return -1;
        // Writing reads the cells and ANDs in the new data: a cell holding 0xF0 written with 0x3C
        // becomes 0x30. Only an erase brings bits back to 1.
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
    // Computed in 64 bits so the sum cannot wrap: offset 0xFFFFFFF0 with length 0x20 stays large
    // and is refused.
    bool inside(uint64_t offset, uint64_t length) const { return offset + length <= config_.size; }
    MtdConfig config_;
    int fd_;
};

}  // namespace

std::unique_ptr<MtdPartition> openSimMtd(const MtdConfig& config, const std::string& file) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    struct stat st {};
    // Any size mismatch, including a newly created empty file, triggers the rewrite; a file of the
    // right size keeps its contents across runs.
    if (::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) != config.size) {
        // A fresh (or resized) partition reads as erased flash.
        std::vector<uint8_t> ones(config.eraseSize, 0xFF);
        bool ok = ::ftruncate(fd, 0) == 0;
        // The file is filled one erase block of 0xFF at a time.
        for (uint32_t off = 0; ok && off < config.size; off += config.eraseSize)
            ok = ::pwrite(fd, ones.data(), ones.size(), off) == static_cast<ssize_t>(ones.size());
        if (!ok) {
            ::close(fd);
            return nullptr;
        }
    }
    return std::make_unique<SimMtd>(config, fd);
}

}  // namespace hal::sim
