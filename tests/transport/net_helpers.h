#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "core/utils.h"
#include "protocol/protocol_phy.h"
#include "tools/kelctl/client.h"

namespace nettest {

using Bytes = std::vector<uint8_t>;

// A loopback port nobody uses right now, taken below the range the kernel
// hands out for port 0 and outgoing connections, so that other tests running
// at the same time do not take it before its user binds it.
inline uint16_t freePort() {
    unsigned low = 32768, high = 60999;
    if (FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        if (std::fscanf(f, "%u %u", &low, &high) != 2) low = 32768;
        std::fclose(f);
    }
    // Below the kernel's range when there is room there, else above it.
    unsigned first = low > 11000 ? 10000 : high + 1;
    unsigned span = low > 11000 ? low - 10000 : 65535 - high;
    if (span == 0) first = 1024, span = 8000;
    std::mt19937 rng(
        static_cast<unsigned>(::getpid()) ^
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 200; ++attempt) {
        uint16_t port = static_cast<uint16_t>(first + rng() % span);
        bool free = true;
        // Free for TCP and UDP both: the processor has a control port of each.
        for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
            int fd = ::socket(AF_INET, type, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_ANY);
            a.sin_port = htons(port);
            free = free && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(fd);
        }
        if (free) return port;
    }
    return 0;
}

// A request no handler knows, marked with a tag in the bytes the answer
// carries back unchanged (4-5), so answers can be matched to requests.
inline Bytes taggedBody(uint16_t tag, uint16_t destination = kelctl::kLocalAddress) {
    Bytes body = kelctl::makeBody(destination, kelctl::kPcAddress, 0x55, {});
    body[4] = static_cast<uint8_t>(tag);
    body[5] = static_cast<uint8_t>(tag >> 8);
    return body;
}
inline Bytes tagged(uint16_t tag, uint16_t destination = kelctl::kLocalAddress) {
    return kelctl::encodeRequest(taggedBody(tag, destination));
}
// The wire form of `body` with a check byte that does not match it.
inline Bytes withWrongCheck(Bytes body) {
    body.push_back(static_cast<uint8_t>(Utils::BCC(body.data(), body.size()) ^ 0x40));
    return protocol_phy::encode(body.data(), body.size());
}
inline uint16_t tagOf(const kelctl::Answer& a) {
    return static_cast<uint16_t>(a.body[4] | a.body[5] << 8);
}

// A plain loopback connection; it sends nothing unless the test does.
inline int rawConnect(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
// Whether the other side closed `fd` within `timeoutMs`: reading it then
// gives the end of the stream or a reset.
inline bool closedByPeer(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    uint8_t byte;
    ssize_t r = ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    return r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

inline Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace nettest
