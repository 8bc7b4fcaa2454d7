/*
 * Owns the UDP sockets of the control link and the WiFi module, plus two eventfds that end their
 * waits. On the control thread, recvData() polls the control socket and, when bound to one
 * address, a second socket on the broadcast address. Datagrams are cut into frames by one
 * FrameCutter per sender; complete frames queue in frames_ for popFrame(). On the WiFi thread,
 * recvData_13769() reads the module's socket and puts each datagram in wifiQueue_ under
 * wifiMutex_. It also hands each one to the hook, or keeps it in unheard_ until setWifiHook()
 * installs one. Both send paths pass through destination(), which keeps a loopback-bound server
 * from sending off the machine. The eventfds exist from construction, so waking works before
 * initialize().
 */
#include "transport/udp_server.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/global.h"
#include "core/log_msg.h"

namespace {

// The largest UDP payload over IPv4 fits in this, so recvfrom never truncates a datagram.
constexpr size_t kMaxDatagram = 65536;
// Datagrams taken from one socket per pass, so that one busy socket does not
// starve the other.
constexpr int kReadsPerPass = 64;

bool isLoopback(in_addr a) { return (ntohl(a.s_addr) >> 24) == 127; }

// Same key as the control link uses for FrameLink: address in the upper 32 of 48 bits, port in the
// low 16.
uint64_t peerKey(const sockaddr_in& peer) {
    return uint64_t{ntohl(peer.sin_addr.s_addr)} << 16 | ntohs(peer.sin_port);
}

std::string text(in_addr a) {
    char buffer[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, buffer, sizeof buffer);
    return buffer;
}

void reportFailure(const char* what) {
    // errno is copied first because the print calls may change it.
    int e = errno;
    debugPrint("%s error:%s\n", what, std::strerror(e));
    writeLogMsg(1, QString("%1 error:%2").arg(what, std::strerror(e)));
}

// Reading an eventfd resets its counter to zero, so the next poll blocks again. Being nonblocking,
// a read with nothing pending returns at once.
void drainWake(int fd) {
    uint64_t count;
    (void)!::read(fd, &count, sizeof count);
}

}  // namespace

UdpServer::UdpServer(const UdpServerOptions& options)
    : options_(options), scratch_(kMaxDatagram), wifiScratch_(kMaxDatagram) {
    // If either eventfd fails it stays -1: its wake call does nothing and poll skips a negative
    // descriptor.
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    wifiWakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

UdpServer::~UdpServer() {
    for (int fd : {controlFd_, broadcastFd_, wifiFd_, wakeFd_, wifiWakeFd_})
        if (fd >= 0) ::close(fd);
}

int UdpServer::openSocket(const in_addr& address, int port, bool reuse, uint16_t* boundPort) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        reportFailure("socket");
        return -1;
    }
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    if (reuse) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr = address;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) {
        reportFailure("bind");
        ::close(fd);
        return -1;
    }
    // Reads back the port the kernel chose when `port` was 0.
    socklen_t size = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    if (boundPort) *boundPort = ntohs(a.sin_port);
    return fd;
}

int UdpServer::initialize() {
    // Open sockets are closed first, so initialize() can be called again.
    for (int* fd : {&controlFd_, &broadcastFd_, &wifiFd_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    listen_.s_addr = htonl(INADDR_ANY);
    // An empty listen address leaves INADDR_ANY in place.
    if (!options_.listenAddress.empty() &&
        ::inet_pton(AF_INET, options_.listenAddress.c_str(), &listen_) != 1) {
        writeLogMsg(1, QString("UDP: cannot bind to %1: not an IPv4 address")
                           .arg(QString::fromStdString(options_.listenAddress)));
        return 255;
    }
    if (::inet_pton(AF_INET, options_.broadcastAddress.c_str(), &broadcast_) != 1) {
        writeLogMsg(1, QString("UDP: broadcast address %1 is not an IPv4 address, "
                               "255.255.255.255 taken")
                           .arg(QString::fromStdString(options_.broadcastAddress)));
        broadcast_.s_addr = htonl(INADDR_BROADCAST);
    }
    loopbackOnly_ = isLoopback(listen_);
    if (loopbackOnly_ && !isLoopback(broadcast_)) {
        // Bound to this machine, the link must not reach beyond it.
        debugPrint("UDP: bound to %s, answers go to 127.255.255.255 instead of %s\n",
                   text(listen_).c_str(), text(broadcast_).c_str());
        writeLogMsg(2, QString("UDP: bound to %1, answers go to 127.255.255.255 instead of %2")
                           .arg(QString::fromStdString(text(listen_)),
                                QString::fromStdString(text(broadcast_))));
        broadcast_.s_addr = htonl(0x7FFFFFFF);
    }

    // With controlPort 0 the kernel picks a port. The broadcast socket then binds controlPort_, so
    // both sockets share it.
    controlFd_ = openSocket(listen_, options_.controlPort, false, &controlPort_);
    // Bound to one address, the control socket hears no broadcast: a second
    // one on the broadcast address does. Shared, so that several boxes on
    // one machine all hear a discovery.
    if (controlFd_ >= 0 && listen_.s_addr != htonl(INADDR_ANY))
        broadcastFd_ = openSocket(broadcast_, controlPort_, true, nullptr);
    // A negative wifiPort opens no WiFi socket. Only the control socket decides the result; a
    // failed broadcast or WiFi socket does not fail initialize().
    if (options_.wifiPort >= 0) wifiFd_ = openSocket(listen_, options_.wifiPort, true, &wifiPort_);
    return controlFd_ >= 0 ? 0 : 255;
}

void UdpServer::wake() {
    uint64_t one = 1;
    if (wakeFd_ >= 0) (void)!::write(wakeFd_, &one, sizeof one);
}

void UdpServer::wakeWifi() {
    uint64_t one = 1;
    if (wifiWakeFd_ >= 0) (void)!::write(wifiWakeFd_, &one, sizeof one);
}

int UdpServer::recvData(int timeoutMs) {
    // With a full queue the control sockets are polled for no events, so only a wake or the
    // timeout ends the wait. Their datagrams stay unread until popFrame() makes room.
    bool room = frames_.size() < options_.maxQueuedFrames;
    short events = room ? POLLIN : 0;
    // broadcastFd_ may be -1, and poll then ignores that entry.
    pollfd fds[3] = {{wakeFd_, POLLIN, 0}, {controlFd_, events, 0}, {broadcastFd_, events, 0}};
    int ready = ::poll(fds, 3, timeoutMs);
    if (ready < 0) {
        // An interrupted wait counts as an empty pass, not a failure.
        if (errno == EINTR) return 0;
        debugPrint("select error:%s\n", std::strerror(errno));
        return 255;
    }
    if (fds[0].revents & POLLIN) drainWake(wakeFd_);
    for (int k = 1; k < 3; ++k)
        if (fds[k].revents & POLLIN) receiveFrom(fds[k].fd);
    return 0;
}

void UdpServer::receiveFrom(int fd) {
    // Stops after 64 datagrams or when the queue fills; anything left is read on a later pass.
    for (int n = 0; n < kReadsPerPass && frames_.size() < options_.maxQueuedFrames; ++n) {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        ssize_t r = ::recvfrom(fd, scratch_.data(), scratch_.size(), 0,
                               reinterpret_cast<sockaddr*>(&peer), &size);
        if (r < 0) {
            // EAGAIN or EWOULDBLOCK means the socket is drained; only other errors are logged.
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                debugPrint("recv error\n");
                writeLogMsg(1, "recv error . . . ");
            }
            return;
        }
        cut(peer, scratch_.data(), static_cast<size_t>(r));
    }
}

void UdpServer::cut(const sockaddr_in& peer, const uint8_t* data, size_t length) {
    uint64_t key = peerKey(peer);
    auto it = peers_.find(key);
    // A cutter is made on a sender's first datagram. peerOrder_ keeps the order of creation for
    // eviction below.
    if (it == peers_.end()) {
        it = peers_.emplace(key, FrameCutter()).first;
        peerOrder_.push_back(key);
    }
    size_t used = 0;
    while (used < length) {
        bool complete = false;
        UdpDatagram frame;
        frame.peer = peer;
        // A frame that completes carries the peer of the datagram that finished it.
        used += it->second.feed(data + used, length - used, frame.data, complete);
        if (!complete) continue;
        // A full queue drops the frame; cutting goes on so that later bytes still line up.
        if (frames_.size() < options_.maxQueuedFrames)
            frames_.push_back(std::move(frame));
        else
            debugPrint("UDP: frame queue full, frame dropped\n");
    }
    // collecting() false means no partial frame is left, so the cutter is removed and idle senders
    // cost nothing.
    if (!it->second.collecting()) {
        // Only peers in the middle of a frame are kept.
        peers_.erase(it);
        peerOrder_.erase(std::find(peerOrder_.begin(), peerOrder_.end(), key));
        return;
    }
    // With maxOpenPeers of N, the N+1th sender holding a half frame evicts the one whose cutter
    // was made earliest, and that sender's partial frame is lost.
    if (peers_.size() > options_.maxOpenPeers) {
        // Too many half frames: the oldest is given up.
        peers_.erase(peerOrder_.front());
        peerOrder_.pop_front();
    }
}

bool UdpServer::popFrame(UdpDatagram& frame) {
    if (frames_.empty()) return false;
    frame = std::move(frames_.front());
    frames_.pop_front();
    return true;
}

bool UdpServer::destination(const sockaddr_in& peer, sockaddr_in& to) {
    to = peer;
    to.sin_family = AF_INET;
    if (to.sin_addr.s_addr == htonl(INADDR_BROADCAST)) to.sin_addr = broadcast_;
    if (loopbackOnly_ && !isLoopback(to.sin_addr)) {
        if (!refusedReported_.exchange(true)) {
            debugPrint("UDP: bound to loopback, nothing is sent to %s\n",
                       text(to.sin_addr).c_str());
            writeLogMsg(2, QString("UDP: bound to loopback, nothing is sent to %1")
                               .arg(QString::fromStdString(text(to.sin_addr))));
        }
        return false;
    }
    return true;
}

int UdpServer::sendData(const uint8_t* buffer, size_t length, const sockaddr_in& peer) {
    if (!buffer || controlFd_ < 0) return 255;
    sockaddr_in to = peer;
    to.sin_addr = broadcast_;  // answers are broadcast to the requester's port
    if (!destination(to, to)) return 255;
    if (::sendto(controlFd_, buffer, length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
        debugPrint("send error:%s\n", std::strerror(errno));
        return 255;
    }
    return 0;
}

int UdpServer::recvData_13769(int timeoutMs) {
    pollfd fds[2] = {{wifiWakeFd_, POLLIN, 0}, {wifiFd_, POLLIN, 0}};
    int ready = ::poll(fds, 2, timeoutMs);
    if (ready < 0) {
        if (errno == EINTR) return 0;
        debugPrint("select error:%s\n", std::strerror(errno));
        return 255;
    }
    if (fds[0].revents & POLLIN) drainWake(wifiWakeFd_);
    // Runs on every pass, so datagrams kept before a hook existed are delivered once setWifiHook()
    // wakes this thread.
    deliverUnheard();
    if (!(fds[1].revents & POLLIN)) return 0;
    for (int n = 0; n < kReadsPerPass; ++n) {
        UdpDatagram d;
        socklen_t size = sizeof d.peer;
        ssize_t r = ::recvfrom(wifiFd_, wifiScratch_.data(), wifiScratch_.size(), 0,
                               reinterpret_cast<sockaddr*>(&d.peer), &size);
        if (r < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                debugPrint("recv error\n");
                writeLogMsg(1, "recv error . . . ");
            }
            return 0;
        }
        d.peer.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        d.data.assign(wifiScratch_.begin(), wifiScratch_.begin() + r);
        WifiHook hook;
        {
            std::lock_guard<std::mutex> lock(wifiMutex_);
            hook = wifiHook_;
            // Every datagram also goes to wifiQueue_ for popWifiDatagram(), whether or not a hook
            // is set; when full, the oldest is dropped.
            if (wifiQueue_.size() >= options_.maxWifiQueue) wifiQueue_.pop_front();
            wifiQueue_.push_back(d);
            if (!hook) {
                // The WiFi manager starts after this socket: kept for it.
                if (unheard_.size() >= options_.maxWifiQueue) unheard_.pop_front();
                unheard_.push_back(d);
            }
        }
        // The hook runs outside the lock, so it may call popWifiDatagram() or setWifiHook()
        // without deadlocking on wifiMutex_.
        if (hook) hook(d.data.data(), d.data.size(), d.peer);
    }
    return 0;
}

int UdpServer::sendData_13769(const uint8_t* buffer, size_t length, const sockaddr_in& peer) {
    if (!buffer || wifiFd_ < 0) return 255;
    sockaddr_in to;
    if (!destination(peer, to)) return 255;
    if (::sendto(wifiFd_, buffer, length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
        debugPrint("send 13769 error:%s\n", std::strerror(errno));
        return 255;
    }
    return 0;
}

bool UdpServer::popWifiDatagram(UdpDatagram& datagram) {
    std::lock_guard<std::mutex> lock(wifiMutex_);
    if (wifiQueue_.empty()) return false;
    datagram = std::move(wifiQueue_.front());
    wifiQueue_.pop_front();
    return true;
}

void UdpServer::setWifiHook(WifiHook hook) {
    {
        std::lock_guard<std::mutex> lock(wifiMutex_);
        wifiHook_ = std::move(hook);
    }
    // The wake makes the receive thread call deliverUnheard() with the new hook.
    wakeWifi();  // the receive thread hands it what came before
}

void UdpServer::deliverUnheard() {
    WifiHook hook;
    std::deque<UdpDatagram> waiting;
    {
        std::lock_guard<std::mutex> lock(wifiMutex_);
        if (!wifiHook_ || unheard_.empty()) return;
        hook = wifiHook_;
        // The kept datagrams are swapped out under the lock and delivered outside it.
        waiting.swap(unheard_);
    }
    for (const UdpDatagram& d : waiting) hook(d.data.data(), d.data.size(), d.peer);
}
