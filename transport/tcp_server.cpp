#include "transport/tcp_server.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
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
#include "core/utils.h"

namespace {

constexpr size_t kRecvChunk = 65536;
constexpr int kAcceptsPerPass = 64;
// Out of descriptors: the listening socket would stay readable and wake
// every pass, so accepting pauses for a moment instead.
constexpr std::chrono::milliseconds kAcceptPause{100};
// A client's buffers keep up to this much room between uses; larger ones
// (a big answer or frame) are given back once empty, so that idle clients do
// not hold the size of their largest message.
constexpr size_t kKeptCapacity = 16 * 1024;
// Freed this much since the last time, the allocator is asked to hand unused
// memory back to the system; it would otherwise keep the peak of a burst.
constexpr size_t kReleaseAfter = 1024 * 1024;

void reportFailure(const char* what) {
    int e = errno;
    debugPrint("%s error:%s\n", what, std::strerror(e));
    writeLogMsg(1, QString("%1 error:%2").arg(what, std::strerror(e)));
}

// Empties a buffer; gives its room back when it is large. Returns the bytes given back.
size_t emptyBuffer(std::vector<uint8_t>& buffer) {
    buffer.clear();
    if (buffer.capacity() <= kKeptCapacity) return 0;
    size_t freed = buffer.capacity();
    std::vector<uint8_t>().swap(buffer);
    return freed;
}

}  // namespace

TcpServer::TcpServer(const TcpServerLimits& limits) : limits_(limits), scratch_(kRecvChunk) {
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

TcpServer::~TcpServer() {
    for (auto& entry : clients_) ::close(entry.second.fd);
    if (listenFd_ >= 0) ::close(listenFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

int TcpServer::initialize(int port, const std::string& listenAddress) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (!listenAddress.empty() &&
        ::inet_pton(AF_INET, listenAddress.c_str(), &address.sin_addr) != 1) {
        writeLogMsg(1, QString("TCP: cannot listen on %1: not an IPv4 address")
                           .arg(QString::fromStdString(listenAddress)));
        return 255;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        reportFailure("socket");
        return 255;
    }
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
        reportFailure("bind");
        ::close(fd);
        return 255;
    }
    if (::listen(fd, 200) < 0) {
        reportFailure("listen");
        ::close(fd);
        return 255;
    }
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    listenFd_ = fd;
    return 0;
}

void TcpServer::wake() {
    uint64_t one = 1;
    if (wakeFd_ >= 0) (void)!::write(wakeFd_, &one, sizeof one);
}

bool TcpServer::canQueue(const TcpClient& c) const {
    return c.frames.size() < limits_.maxQueuedFrames && c.queuedBytes < limits_.maxQueuedBytes;
}

void TcpServer::cutFrames(TcpClient& c, const uint8_t* data, size_t length, size_t& used) {
    used = 0;
    std::vector<uint8_t> frame;
    while (used < length && canQueue(c)) {
        bool complete = false;
        used += c.cutter.feed(data + used, length - used, frame, complete);
        if (!complete) continue;
        if (c.frames.empty() && !c.inService) turns_.push_back(c.id);
        c.sentFrame = true;
        c.queuedBytes += frame.size();
        c.frames.push_back(std::move(frame));
        ++queuedFrames_;
        frame = std::vector<uint8_t>();
    }
}

int TcpServer::recvData(int timeoutMs) {
    dropIdleClients();
    // Clients held back by a full queue go on where they stopped once it drains.
    const size_t framesBefore = queuedFrames_;
    for (auto& entry : clients_) {
        TcpClient& c = entry.second;
        if (!c.hasInput() || !canQueue(c)) continue;
        size_t used = 0;
        cutFrames(c, c.input.data() + c.inputPos, c.input.size() - c.inputPos, used);
        c.inputPos += used;
        if (!c.hasInput()) {
            releasedBytes_ += emptyBuffer(c.input);
            c.inputPos = 0;
        }
    }

    std::vector<pollfd> fds;
    std::vector<uint64_t> ids;
    fds.reserve(clients_.size() + 2);
    ids.reserve(clients_.size());
    fds.push_back({wakeFd_, POLLIN, 0});
    // The listening socket is watched at the cap too: a newcomer replaces the client idle longest.
    bool acceptNow = listenFd_ >= 0 && std::chrono::steady_clock::now() >= acceptPausedUntil_;
    if (acceptNow) fds.push_back({listenFd_, POLLIN, 0});
    size_t firstClient = fds.size();
    for (auto& entry : clients_) {
        TcpClient& c = entry.second;
        short events = 0;
        if (!c.hasInput() && canQueue(c)) events |= POLLIN;
        if (c.pendingOutput()) events |= POLLOUT;
        fds.push_back({c.fd, events, 0});
        ids.push_back(c.id);
    }

    // Frames just cut from held input are work already: look at the sockets without
    // waiting. Frames that were queued before are the caller's to judge (they wait
    // while the link waits for a receiving card), so they do not shorten the wait.
    bool cutNow = queuedFrames_ > framesBefore;
    int wait = cutNow ? 0 : timeoutMs;
    auto shortenWait = [&wait](int ms) {
        if (wait < 0 || ms < wait) wait = ms;
    };
    if (listenFd_ >= 0 && !acceptNow) {
        // Accepting is paused: come back when the pause is over.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            acceptPausedUntil_ - std::chrono::steady_clock::now());
        shortenWait(static_cast<int>(std::max<int64_t>(1, left.count() + 1)));
    }
    // Come back when the next idle client is due to be dropped.
    int idleWait = idleWaitMs();
    if (idleWait >= 0) shortenWait(idleWait);
    // Nothing to do but wait: a good moment to give back what a burst of clients left.
    if (wait != 0 && releasedBytes_ >= kReleaseAfter) releaseMemory();
    int ready = ::poll(fds.data(), fds.size(), wait);
    if (ready < 0) {
        if (errno == EINTR) return 0;
        debugPrint("select error:%s\n", std::strerror(errno));
        return 255;
    }
    if (ready == 0) return 0;
    if (fds[0].revents & POLLIN) {
        uint64_t count;
        (void)!::read(wakeFd_, &count, sizeof count);
    }

    for (size_t k = 0; k < ids.size(); ++k) {
        const pollfd& p = fds[firstClient + k];
        if (!p.revents) continue;
        auto it = clients_.find(ids[k]);
        if (it == clients_.end()) continue;
        TcpClient& c = it->second;
        bool gone = (p.revents & POLLNVAL) != 0;
        if (!gone && (p.revents & POLLOUT)) gone = !flush(c);
        if (!gone && (p.events & POLLIN) && (p.revents & (POLLIN | POLLHUP | POLLERR)))
            readClient(c, gone);
        else if (!gone && (p.revents & (POLLHUP | POLLERR)))
            gone = true;  // nothing more can be read or sent, and it would wake every pass
        if (gone) dropClient(ids[k]);
    }
    // After the clients were read: one that just spoke is not taken for idle.
    if (acceptNow && (fds[1].revents & POLLIN)) acceptClients();
    return 0;
}

void TcpServer::acceptClients() {
    for (int k = 0; k < kAcceptsPerPass; ++k) {
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
            if (errno == ECONNABORTED) continue;
            debugPrint("accept error:%s\n", std::strerror(errno));
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                acceptPausedUntil_ = std::chrono::steady_clock::now() + kAcceptPause;
            return;
        }
        if (clients_.size() >= limits_.maxClients && !makeRoom()) {
            debugPrint("fd = %d refused, %zu clients connected\n", fd, clients_.size());
            ::close(fd);
            continue;
        }
        // Requests and answers are small and strictly alternate: do not hold them back.
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (limits_.socketSendBuffer > 0)
            ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &limits_.socketSendBuffer,
                         sizeof limits_.socketSendBuffer);
        uint64_t id = nextId_++;
        TcpClient& c = clients_[id];
        c.fd = fd;
        c.id = id;
        c.lastActive = G_timeTicks;
        clientCount_ = clients_.size();
    }
}

void TcpServer::readClient(TcpClient& c, bool& gone) {
    ssize_t r = ::recv(c.fd, scratch_.data(), scratch_.size(), 0);
    if (r == 0) {
        debugPrint("fd = %d Client exit . . .\n", c.fd);
        gone = true;
        return;
    }
    if (r < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
        debugPrint("recv error\n");
        writeLogMsg(1, "recv error . . . ");
        // A socket in error stays readable; keeping it would wake every pass.
        gone = true;
        return;
    }
    c.lastActive = G_timeTicks;
    size_t length = static_cast<size_t>(r);
    size_t used = 0;
    cutFrames(c, scratch_.data(), length, used);
    if (used < length) {
        c.input.assign(scratch_.begin() + used, scratch_.begin() + length);
        c.inputPos = 0;
    }
}

bool TcpServer::flush(TcpClient& c) {
    while (c.pendingOutput()) {
        ssize_t r = ::send(c.fd, c.output.data() + c.outputPos, c.pendingOutput(),
                           MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r > 0) {
            c.outputPos += static_cast<size_t>(r);
            c.lastActive = G_timeTicks;
            continue;
        }
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (r < 0 && errno == EINTR) continue;
        debugPrint("send error:%s\n", std::strerror(errno));
        return false;
    }
    releasedBytes_ += emptyBuffer(c.output);
    c.outputPos = 0;
    return true;
}

int TcpServer::sendData(const uint8_t* buffer, size_t length, uint64_t client) {
    if (!buffer) return 255;
    auto it = clients_.find(client);
    if (it == clients_.end()) return 255;
    TcpClient& c = it->second;
    if (c.pendingOutput() + length > limits_.maxOutput) {
        debugPrint("fd = %d does not read its answers, dropped\n", c.fd);
        writeLogMsg(2, QString("TCP client fd %1 does not read its answers, dropped").arg(c.fd));
        dropClient(client);
        return 255;
    }
    if (c.outputPos) {
        c.output.erase(c.output.begin(), c.output.begin() + c.outputPos);
        c.outputPos = 0;
    }
    c.output.insert(c.output.end(), buffer, buffer + length);
    if (!flush(c)) {
        dropClient(client);
        return 255;
    }
    return 0;
}

bool TcpServer::popFrame(ReceivedFrame& frame) {
    // Clients take turns, one frame each: a client with many frames queued
    // cannot make others wait behind all of them.
    if (turns_.empty()) return false;
    TcpClient& c = clients_.at(turns_.front());
    turns_.pop_front();
    frame.client = c.id;
    frame.wire = std::move(c.frames.front());
    c.frames.pop_front();
    --queuedFrames_;
    c.queuedBytes -= frame.wire.size();
    c.inService = true;
    releasedBytes_ += frame.wire.capacity();  // the caller frees it once served
    return true;
}

void TcpServer::frameServed(uint64_t client) {
    auto it = clients_.find(client);
    if (it == clients_.end()) return;  // it left meanwhile
    TcpClient& c = it->second;
    if (!c.inService) return;
    c.inService = false;
    if (!c.frames.empty()) turns_.push_back(c.id);
}

void TcpServer::dropClient(uint64_t id) {
    auto it = clients_.find(id);
    if (it == clients_.end()) return;
    TcpClient& c = it->second;
    ::close(c.fd);
    releasedBytes_ += c.capacity();
    queuedFrames_ -= c.frames.size();
    auto turn = std::find(turns_.begin(), turns_.end(), id);
    if (turn != turns_.end()) turns_.erase(turn);
    clients_.erase(it);
    clientCount_ = clients_.size();
}

void TcpServer::dropIdleClients() {
    if (limits_.idleTimeoutTicks == 0) return;
    std::vector<uint64_t> idle;
    for (const auto& entry : clients_) {
        const TcpClient& c = entry.second;
        if (!c.awaitsService() && Utils::getTimeSpace(c.lastActive) > limits_.idleTimeoutTicks)
            idle.push_back(entry.first);
    }
    for (uint64_t id : idle) {
        const TcpClient& c = clients_.at(id);
        uint32_t seconds = Utils::getTimeSpace(c.lastActive) / 100;
        debugPrint("fd = %d idle for %u s, dropped\n", c.fd, seconds);
        writeLogMsg(2, QString("TCP client fd %1 idle for %2 s, dropped").arg(c.fd).arg(seconds));
        dropClient(id);
    }
}

bool TcpServer::makeRoom() {
    // A connection that never sent a whole frame goes first, the newest of
    // them: under a flood of connections that say nothing, the tools that
    // work keep their places however long they wait between requests. Its
    // line is the same every time, so a flood makes one line and a count.
    const TcpClient* silent = nullptr;
    for (const auto& entry : clients_)
        if (!entry.second.sentFrame) silent = &entry.second;  // ids grow: the last is the newest
    if (silent) {
        debugPrint("fd = %d sent no frame, dropped for a new client\n", silent->fd);
        writeLogMsg(2, QString("TCP: a client that sent no whole frame was dropped to let a new "
                               "client in (%1 connected)")
                           .arg(clients_.size()));
        dropClient(silent->id);
        return true;
    }
    // Every client has worked: the one idle longest; one whose requests still
    // wait only when all do, and of equals the one connected first.
    const TcpClient* victim = nullptr;
    uint32_t victimIdle = 0;
    for (const auto& entry : clients_) {
        const TcpClient& c = entry.second;
        uint32_t idle = Utils::getTimeSpace(c.lastActive);
        if (!victim || (victim->awaitsService() && !c.awaitsService()) ||
            (victim->awaitsService() == c.awaitsService() && idle > victimIdle)) {
            victim = &c;
            victimIdle = idle;
        }
    }
    if (!victim) return false;
    debugPrint("fd = %d idle for %u s, dropped for a new client\n", victim->fd, victimIdle / 100);
    writeLogMsg(2, QString("TCP client fd %1 idle for %2 s, dropped to let a new client in "
                           "(%3 connected)")
                       .arg(victim->fd)
                       .arg(victimIdle / 100)
                       .arg(clients_.size()));
    dropClient(victim->id);
    return true;
}

int TcpServer::idleWaitMs() const {
    if (limits_.idleTimeoutTicks == 0) return -1;
    int64_t soonest = -1;  // ticks until the next client is due
    for (const auto& entry : clients_) {
        const TcpClient& c = entry.second;
        if (c.awaitsService()) continue;
        int64_t left = int64_t(limits_.idleTimeoutTicks) + 1 - Utils::getTimeSpace(c.lastActive);
        left = std::max<int64_t>(left, 1);
        if (soonest < 0 || left < soonest) soonest = left;
    }
    if (soonest < 0) return -1;
    return static_cast<int>(std::min<int64_t>(soonest * TickClock::kTickMs, 60 * 60 * 1000));
}

void TcpServer::releaseMemory() {
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
    releasedBytes_ = 0;
}

size_t TcpServer::heldBytes() const {
    size_t total = 0;
    for (const auto& entry : clients_) {
        const TcpClient& c = entry.second;
        total += c.input.size() + c.cutter.held() + c.queuedBytes + c.output.size();
    }
    return total;
}
