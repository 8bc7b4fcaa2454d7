#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "hal/linux/linux_board.h"

namespace hal {
namespace {

// Room for a whole burst: plugging one stick raises a dozen events of a few
// hundred bytes within a millisecond, and those a full buffer cannot hold are
// dropped by the kernel (ENOBUFS), the partition's among them.
constexpr int kReceiveBufferBytes = 128 * 1024;
constexpr unsigned kKernelEvents = 1;  // multicast group of the kernel's own events

class LinuxHotplug : public HotplugSource {
public:
    ~LinuxHotplug() override {
        if (fd_ >= 0) ::close(fd_);
    }
    bool open() override {
        fd_ =
            ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
        if (fd_ < 0) return false;
        const int size = kReceiveBufferBytes;
        sockaddr_nl addr{};
        addr.nl_family = AF_NETLINK;
        // Port id 0: the kernel gives a free one. A fixed id would fail to
        // bind whenever another socket holds it (a second instance, or a
        // process whose id it is).
        addr.nl_pid = 0;
        addr.nl_groups = kKernelEvents;
        if (::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0 ||
            ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            const int why = errno;
            ::close(fd_);
            fd_ = -1;
            errno = why;
            return false;
        }
        return true;
    }
    int fd() const override { return fd_; }
    bool readEvent(std::string& event) override {
        char buffer[kMaxEventBytes];
        for (;;) {
            sockaddr_nl from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, MSG_TRUNC,
                                         reinterpret_cast<sockaddr*>(&from), &fromLength);
            // ENOBUFS: the kernel dropped events the buffer could not hold;
            // the ones after them are still good.
            if (n < 0 && (errno == EINTR || errno == ENOBUFS)) continue;
            if (n <= 0) return false;
            // Only the kernel's own messages are events; a longer message
            // than any event was cut short.
            if (from.nl_pid != 0 || static_cast<size_t>(n) > sizeof buffer) continue;
            event.assign(buffer, static_cast<size_t>(n));
            return true;
        }
    }

private:
    int fd_ = -1;
};

}  // namespace

std::unique_ptr<HotplugSource> openLinuxHotplug() { return std::make_unique<LinuxHotplug>(); }

}  // namespace hal
