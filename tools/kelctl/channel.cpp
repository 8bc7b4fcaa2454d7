/*
 * Implements the tool's three transports behind the Channel interface: TCP and serial share one
 * stream class, and UDP has its own. Each opener resolves or opens its endpoint with a
 * non-blocking descriptor and passes ownership of it to the returned channel, whose destructor
 * closes it. On failure the opener returns null with `status` and `error` set. Callers wait for
 * fd() to turn readable and then call receive, which appends what one read gives and treats
 * "nothing right now" as Ok. Stream send loops and polls until all bytes are out, while UDP send
 * is a single sendto.
 */
#include "tools/kelctl/channel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "tools/kelctl/client.h"

namespace kelctl {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero so that a passed deadline makes poll return at once; poll treats a negative
// timeout as waiting without end.
int remainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// IPv4 only, so the first result fits in sockaddr_in, which is copied whole. Only the first
// address that getaddrinfo returns is used.
bool resolve(const std::string& host, uint16_t port, int type, sockaddr_in& to,
             std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = type;
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (rc != 0) {
        error = host + ": " + ::gai_strerror(rc);
        return false;
    }
    std::memcpy(&to, found->ai_addr, sizeof to);
    ::freeaddrinfo(found);
    return true;
}

// A stream (TCP socket or serial line): writes until all is out, reads what is there.
class StreamChannel : public Channel {
public:
    StreamChannel(int fd, bool socket) : fd_(fd), socket_(socket) {}
    ~StreamChannel() override { ::close(fd_); }
    int fd() const override { return fd_; }
    // One deadline covers all retries: with timeoutMs 1000 and 400 ms already spent waiting, the
    // next poll waits at most 600 ms.
    Status send(const uint8_t* data, size_t length, int timeoutMs, std::string& error) override {
        auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        size_t sent = 0;
        while (sent < length) {
            // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE on the socket. The serial line
            // uses plain write, which has no such flag.
            ssize_t r = socket_ ? ::send(fd_, data + sent, length - sent, MSG_NOSIGNAL)
                                : ::write(fd_, data + sent, length - sent);
            if (r > 0) {
                sent += static_cast<size_t>(r);
                continue;
            }
            if (r < 0 && errno == EINTR) continue;
            if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd p{fd_, POLLOUT, 0};
                // A poll that returns 0 means the whole remaining time passed with no room to
                // write.
                if (::poll(&p, 1, remainingMs(deadline)) == 0) {
                    error = "sending timed out";
                    return Status::TimedOut;
                }
                continue;
            }
            error = std::string(socket_ ? "send: " : "write: ") + std::strerror(errno);
            return Status::ConnectionFailed;
        }
        return Status::Ok;
    }
    Status receive(std::vector<uint8_t>& into, std::string& error) override {
        uint8_t buffer[65536];
        ssize_t r =
            socket_ ? ::recv(fd_, buffer, sizeof buffer, 0) : ::read(fd_, buffer, sizeof buffer);
        // Only a socket treats zero bytes as the peer closing. On the serial line a zero-byte read
        // appends nothing and returns Ok.
        if (r == 0 && socket_) {
            error = "the processor closed the connection";
            return Status::Closed;
        }
        if (r < 0) {
            // EAGAIN, EWOULDBLOCK and EINTR mean "nothing yet", so a wake-up of fd() with no data
            // is harmless.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return Status::Ok;
            error = std::string(socket_ ? "recv: " : "read: ") + std::strerror(errno);
            return Status::ConnectionFailed;
        }
        into.insert(into.end(), buffer, buffer + r);
        return Status::Ok;
    }

private:
    int fd_;
    bool socket_;
};

// Requests go to the processor's control port; its answers are broadcast to
// this socket's port, so the socket is bound to every address of the PC and
// takes only what comes from a control port of that number.
class UdpChannel : public Channel {
public:
    UdpChannel(int fd, sockaddr_in to) : fd_(fd), to_(to) {}
    ~UdpChannel() override { ::close(fd_); }
    int fd() const override { return fd_; }
    // One sendto per call, so each request is exactly one datagram. The timeout is not used,
    // because this non-blocking send never waits for room.
    Status send(const uint8_t* data, size_t length, int, std::string& error) override {
        if (::sendto(fd_, data, length, 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_) ==
            static_cast<ssize_t>(length))
            return Status::Ok;
        error = std::string("send: ") + std::strerror(errno);
        return Status::ConnectionFailed;
    }
    Status receive(std::vector<uint8_t>& into, std::string& error) override {
        // The 64 KiB buffer holds any IPv4 datagram whole, so no answer is cut short.
        uint8_t buffer[65536];
        sockaddr_in from{};
        socklen_t size = sizeof from;
        ssize_t r =
            ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (r < 0) {
            // ECONNREFUSED is handled like "no data", so the channel stays usable.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNREFUSED)
                return Status::Ok;
            error = std::string("recv: ") + std::strerror(errno);
            return Status::ConnectionFailed;
        }
        // Filters by source port only, not by address. If the control port is 5000, a datagram
        // from any host sent from port 5000 is kept, and one from port 5001 is dropped. Both ports
        // are in network byte order, so they compare directly.
        if (from.sin_port == to_.sin_port) into.insert(into.end(), buffer, buffer + r);
        return Status::Ok;
    }

private:
    int fd_;
    sockaddr_in to_;
};

}  // namespace

std::unique_ptr<Channel> openTcpChannel(const std::string& host, uint16_t port, int timeoutMs,
                                        Status& status, std::string& error) {
    sockaddr_in to{};
    // Preset to ConnectionFailed so that every early return before the connect result carries a
    // failure status.
    status = Status::ConnectionFailed;
    if (!resolve(host, port, SOCK_STREAM, to, error)) return nullptr;
    std::string where = host + ":" + std::to_string(port);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return nullptr;
    }
    // A non-blocking connect normally fails with EINPROGRESS. A result of 0 means it connected at
    // once, and `failure` stays 0.
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    int failure = rc == 0 ? 0 : errno;
    if (failure == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        // A return of 0 is the timeout. Otherwise the connect outcome is read from SO_ERROR into
        // `failure`, where 0 means connected.
        if (::poll(&p, 1, timeoutMs) == 0) {
            ::close(fd);
            status = Status::TimedOut;
            error = "connecting to " + where + " timed out";
            return nullptr;
        }
        socklen_t size = sizeof failure;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size);
    }
    if (failure != 0) {
        ::close(fd);
        status = failure == ECONNREFUSED ? Status::ConnectionRefused : Status::ConnectionFailed;
        error = where + ": " + std::strerror(failure);
        return nullptr;
    }
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    status = Status::Ok;
    return std::make_unique<StreamChannel>(fd, true);
}

std::unique_ptr<Channel> openUdpChannel(const std::string& host, uint16_t port, Status& status,
                                        std::string& error) {
    sockaddr_in to{};
    status = Status::ConnectionFailed;
    if (!resolve(host, port, SOCK_DGRAM, to, error)) return nullptr;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return nullptr;
    }
    // Needed for sendto to accept a broadcast address given as `host`.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // The port is left at 0, so the kernel picks a free port; the processor's broadcast answers
    // must reach that port.
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        error = std::string("bind: ") + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    status = Status::Ok;
    return std::make_unique<UdpChannel>(fd, to);
}

std::unique_ptr<Channel> openSerialChannel(const std::string& device, Status& status,
                                           std::string& error) {
    status = Status::ConnectionFailed;
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = device + ": " + std::strerror(errno);
        return nullptr;
    }
    termios tio{};
    // isatty rejects a device that opens but is not a terminal, so the termios setup below applies
    // only to a serial line.
    if (!::isatty(fd) || ::tcgetattr(fd, &tio) != 0) {
        error = device + ": not a serial line";
        ::close(fd);
        return nullptr;
    }
    ::cfmakeraw(&tio);
    // No second stop bit, no parity and no hardware flow control; eight data bits. CLOCAL ignores
    // the modem control lines, and CREAD turns the receiver on.
    tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    ::cfsetispeed(&tio, B115200);
    ::cfsetospeed(&tio, B115200);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        error = device + ": cannot set 115200 8N1: " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    // Answers left on the line by an earlier tool belong to nobody now.
    ::tcflush(fd, TCIFLUSH);
    status = Status::Ok;
    return std::make_unique<StreamChannel>(fd, false);
}

}  // namespace kelctl
