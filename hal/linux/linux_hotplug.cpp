#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "hal/linux/linux_board.h"

namespace hal {
namespace {

class LinuxHotplug : public HotplugSource {
public:
    ~LinuxHotplug() override {
        if (fd_ >= 0) ::close(fd_);
    }
    bool open() override {
        fd_ = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
        if (fd_ < 0) return false;
        sockaddr_nl addr{};
        addr.nl_family = AF_NETLINK;
        addr.nl_pid = 0;
        addr.nl_groups = 1;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
            ::close(fd_);
            fd_ = -1;
            return false;
        }
        return true;
    }
    int fd() const override { return fd_; }
    bool readEvent(std::string& event) override {
        char buf[4096];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return false;
        event.assign(buf, static_cast<size_t>(n));
        return true;
    }

private:
    int fd_ = -1;
};

}  // namespace

std::unique_ptr<HotplugSource> openLinuxHotplug() { return std::make_unique<LinuxHotplug>(); }

}  // namespace hal
