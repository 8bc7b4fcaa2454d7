// The device's kernel event socket, on this PC's kernel: it takes whole
// events of the kernel only. Any local process can send a message straight to
// the socket; a forged stick event must not reach the panel.
#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "hal/linux/linux_board.h"

namespace {

TEST(LinuxHotplug, TakesOnlyWholeEventsOfTheKernel) {
    auto source = hal::openLinuxHotplug();
    if (!source->open()) GTEST_SKIP() << "no kernel event socket here: " << std::strerror(errno);
    // Room for a plug's burst of events (the kernel may cap it at rmem_max).
    int size = 0;
    socklen_t length = sizeof size;
    ASSERT_EQ(::getsockopt(source->fd(), SOL_SOCKET, SO_RCVBUF, &size, &length), 0);
    EXPECT_GE(size, 16 * 1024);

    sockaddr_nl self{};
    socklen_t selfLength = sizeof self;
    ASSERT_EQ(::getsockname(source->fd(), reinterpret_cast<sockaddr*>(&self), &selfLength), 0);
    const int forger = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    ASSERT_GE(forger, 0) << std::strerror(errno);
    sockaddr_nl own{};
    own.nl_family = AF_NETLINK;
    ASSERT_EQ(::bind(forger, reinterpret_cast<sockaddr*>(&own), sizeof own), 0);

    const std::string forged("add@/devices/forged/block/sda/sda1\0ACTION=add\0", 46);
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"a stick event from a process", forged},
        {"longer than any event", forged + std::string(5000, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sockaddr_nl to{};
        to.nl_family = AF_NETLINK;
        to.nl_pid = self.nl_pid;
        ASSERT_EQ(::sendto(forger, c.text.data(), c.text.size(), 0,
                           reinterpret_cast<sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(c.text.size()))
            << std::strerror(errno);
        pollfd ready{source->fd(), POLLIN, 0};
        ASSERT_EQ(::poll(&ready, 1, 2000), 1);
        // Whatever the kernel itself sent meanwhile may come; the message must not.
        std::string event;
        while (source->readEvent(event))
            EXPECT_EQ(event.find("/devices/forged/"), std::string::npos) << event.size();
    }
    ::close(forger);
}

}  // namespace
