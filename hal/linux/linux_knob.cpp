#include <fcntl.h>
#include <unistd.h>

#include "hal/linux/linux_board.h"

namespace hal {
namespace {

// The knob driver delivers one 32-bit code per event; readiness is watched on
// the descriptor instead of the driver's signal so the UI thread can poll it.
class LinuxKnob : public KnobDevice {
public:
    explicit LinuxKnob(std::string path) : path_(std::move(path)) {}
    ~LinuxKnob() override {
        if (fd_ >= 0) ::close(fd_);
    }
    bool open() override {
        fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        return fd_ >= 0;
    }
    int fd() const override { return fd_; }
    bool readEvent(uint32_t& code) override {
        return fd_ >= 0 && ::read(fd_, &code, sizeof code) == static_cast<ssize_t>(sizeof code);
    }

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace

std::unique_ptr<KnobDevice> openLinuxKnob(const std::string& path) {
    return std::make_unique<LinuxKnob>(path);
}

}  // namespace hal
