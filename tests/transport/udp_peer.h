/*
 * Test-side UDP socket that a test drives by hand. The constructor opens the socket, sets its
 * options, binds it and reads back the port it got. `sendTo` writes one datagram. `receive` waits
 * for one datagram and reports its bytes, the address it was sent to (through the IP_PKTINFO
 * control data that was switched on at construction) and the sender's address and port. The object
 * owns its descriptor, closes it in the destructor, and so cannot be copied.
 */
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// A PC tool's UDP socket for tests: bound to every address (so that it hears
// answers broadcast to its port), it tells where each datagram was sent to.
class UdpPeer {
public:
    using Bytes = std::vector<uint8_t>;

    // `shared`: the address and port may be bound by others too (SO_REUSEADDR).
    explicit UdpPeer(const char* bindAddress = "0.0.0.0", uint16_t bindPort = 0,
                     bool shared = false) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int on = 1;
        // Shared reuse is set before bind, the only point where it affects binding.
        if (shared) ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        ::setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, bindAddress, &a.sin_addr);
        a.sin_port = htons(bindPort);
        // A failed bind is only recorded; callers check bound().
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        // With port 0 the system picks the port, so getsockname reads back the real one.
        socklen_t size = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
        port_ = ntohs(a.sin_port);
    }
    ~UdpPeer() { ::close(fd_); }
    // Two copies would close the same descriptor twice.
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    bool bound() const { return bound_; }
    uint16_t port() const { return port_; }

    bool sendTo(const char* address, uint16_t port, const Bytes& data) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &to.sin_addr);
        to.sin_port = htons(port);
        // True only when the whole datagram went out in one call.
        return ::sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to),
                        sizeof to) == static_cast<ssize_t>(data.size());
    }

    struct Received {
        Bytes data;
        std::string to;  // the address the datagram was sent to
        std::string from;
        uint16_t fromPort = 0;
    };
    // The next datagram within `timeoutMs`; false when none came.
    bool receive(Received& r, int timeoutMs) {
        pollfd p{fd_, POLLIN, 0};
        // A timeout (0) or a poll error (negative) both report that no datagram came.
        if (::poll(&p, 1, timeoutMs) <= 0) return false;
        // 65536 bytes hold any UDP payload, so nothing is cut off; the size is trimmed to the real
        // length after the read.
        r.data.assign(65536, 0);
        sockaddr_in from{};
        iovec io{r.data.data(), r.data.size()};
        // Control data must be aligned for cmsghdr, or CMSG_FIRSTHDR and CMSG_DATA may read it
        // misaligned.
        alignas(cmsghdr) char control[256];
        msghdr m{};
        m.msg_name = &from;
        m.msg_namelen = sizeof from;
        m.msg_iov = &io;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        ssize_t n = ::recvmsg(fd_, &m, 0);
        if (n < 0) return false;
        r.data.resize(static_cast<size_t>(n));
        char text[INET_ADDRSTRLEN] = {};
        for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info;
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                // The destination address comes from the IP_PKTINFO control message, because
                // recvmsg's name field gives only the sender.
                r.to = ::inet_ntop(AF_INET, &info.ipi_addr, text, sizeof text);
            }
        }
        // `text` is reused: each inet_ntop result is copied into a std::string before the buffer
        // is overwritten.
        r.from = ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        r.fromPort = ntohs(from.sin_port);
        return true;
    }

private:
    int fd_ = -1;
    bool bound_ = false;
    uint16_t port_ = 0;
};
