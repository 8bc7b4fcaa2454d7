/*
 * Connects a UdpServer to a FrameLink and runs three threads on it. The control thread polls the
 * control sockets, pops one frame at a time, hands it to the link and broadcasts any answer to the
 * requester's port. It remembers the requester so that a card's answer arriving in a later pass
 * can follow. The WiFi receive thread polls the module's socket. The WiFi send thread drains a
 * queue that queueWifiSend() fills under wifiSendMutex_. stop() sets stopping_ under that mutex,
 * then wakes every wait and joins the threads.
 */
#include "transport/udp_net_manage.h"

#include <arpa/inet.h>

#include <QString>

#include "core/config_engine.h"
#include "core/global.h"
#include "core/log_msg.h"
#include "core/paths.h"
#include "core/settings_file.h"

namespace {

FrameLink::Config udpLinkConfig(const udpnetManage::Options& options) {
    FrameLink::Config config;
    config.passNumber = 3;
    config.dispatchLink = Link::kControl;
    config.answerEmpty = false;   // a command without an answer gets none over UDP
    config.ignoreAnswers = true;  // answers are broadcast: other boxes hear them
    config.waitLimit = options.passThroughWait;
    return config;
}

}  // namespace

udpnetManage::Options udpnetManage::Options::fromGlobals() {
    Options options;
    options.enabled = g_udpnetmode != 0;
    // The link starts before the settings engine: the two values are read
    // from the file directly; a missing or bad one keeps its default.
    SettingsFile settings(Paths::map(ConfigEngine::kSettingsPath));
    settings.load();
    bool ok = false;
    // Only a number from 1 to 65535 replaces the default; "abc" or 70000 keeps it.
    int port = settings.value("config/UdpPort").toInt(&ok);
    if (ok && port > 0 && port <= 65535) options.server.controlPort = port;
    QString broadcast = settings.value("config/UdpBroadcast").toString();
    // An empty value keeps the default. Text that is not an IPv4 address is caught later by
    // UdpServer::initialize(), which falls back to 255.255.255.255.
    if (!broadcast.isEmpty()) options.server.broadcastAddress = broadcast.toStdString();
    return options;
}

udpnetManage::udpnetManage(const Options& options, PassThroughPort& port)
    : options_(options),
      server_(options.enabled ? std::make_unique<UdpServer>(options.server) : nullptr),
      link_(udpLinkConfig(options), port, [this] {
          // The wake callback checks for null because the link exists even when the server does
          // not.
          if (server_) server_->wake();
      }) {}

udpnetManage::~udpnetManage() { stop(); }

int udpnetManage::initialize() {
    if (!server_) return 0;
    // The threads start even when the control socket failed; the server's result is returned only
    // after all three threads are up.
    int result = server_->initialize();
    using Entry = void* (*)(void*);
    for (Entry entry : {&udpnetManage::udpacceptThread, &udpnetManage::udp_13769_acceptThread,
                        &udpnetManage::udp_13769_sendThread}) {
        pthread_t thread;
        if (::pthread_create(&thread, nullptr, entry, this) != 0) {
            debugPrint("create accept thread failed\n");
            writeLogMsg(1, "create accept thread failed");
            // Threads created before a failure stay in threads_, so stop() still joins them.
            return 255;
        }
        threads_.push_back(thread);
    }
    return result;
}

void udpnetManage::stop() {
    if (threads_.empty()) return;
    {
        // stopping_ is set under the mutex so that runWifiSend() cannot test its predicate, miss
        // the flag and then sleep through the notify.
        std::lock_guard<std::mutex> lock(wifiSendMutex_);
        stopping_ = true;
    }
    wifiSendReady_.notify_all();
    // Both server waits may be -1, so each is woken for its thread to see stopping_.
    server_->wake();
    server_->wakeWifi();
    for (pthread_t t : threads_) ::pthread_join(t, nullptr);
    threads_.clear();
}

void* udpnetManage::udpacceptThread(void* arg) {
    if (auto* udp = static_cast<udpnetManage*>(arg)) udp->runControl();
    return nullptr;
}

void* udpnetManage::udp_13769_acceptThread(void* arg) {
    auto* udp = static_cast<udpnetManage*>(arg);
    if (!udp) {
        debugPrint("udpnetworkManage::acceptThread() pdpPNetwork is null\n");
        writeLogMsg(2, "udpnetworkManage::acceptThread() pdpPNetwork is null");
        return nullptr;
    }
    udp->runWifiReceive();
    return nullptr;
}

void* udpnetManage::udp_13769_sendThread(void* arg) {
    if (auto* udp = static_cast<udpnetManage*>(arg)) udp->runWifiSend();
    return nullptr;
}

void udpnetManage::runControl() {
    while (!stopping_) {
        // As the TCP link: queued frames without sleeping, a short wait while
        // a card's answer is awaited, else asleep until traffic or a wake.
        bool idle = link_.state() == FrameLink::State::Idle;
        bool work = idle && server_->hasFrames();
        // 0 while idle with frames queued, -1 while idle with nothing, and pollMs while a card's
        // answer is awaited.
        server_->recvData(work ? 0 : idle ? -1 : options_.pollMs);
        servePass();
    }
}

void udpnetManage::servePass() {
    if (link_.state() == FrameLink::State::Idle) {
        UdpDatagram frame;
        if (server_->popFrame(frame)) {
            // No frame is popped while the link is Waiting, so handledPeer_ still names the
            // requester when pollWait() answers in a later pass.
            handledPeer_ = frame.peer;
            // The sender's address and port tell one PC tool from another.
            const uint64_t peer =
                (uint64_t{ntohl(frame.peer.sin_addr.s_addr)} << 16) | ntohs(frame.peer.sin_port);
            FrameLink::Outcome outcome =
                link_.handle(frame.data.data(), frame.data.size(), answer_, peer);
            if (outcome == FrameLink::Outcome::Answered)
                server_->sendData(answer_.data(), answer_.size(), handledPeer_);
            else if (outcome == FrameLink::Outcome::Dropped)
                debugPrint("\n frame error!!!!!!!\n");
        }
    }
    if (link_.state() == FrameLink::State::Waiting &&
        link_.pollWait(answer_) == FrameLink::WaitResult::Answered)
        server_->sendData(answer_.data(), answer_.size(), handledPeer_);
}

void udpnetManage::runWifiReceive() {
    while (!stopping_ && g_udpnetmode != 0) server_->recvData_13769(-1);
}

void udpnetManage::queueWifiSend(const uint8_t* data, size_t length, const sockaddr_in& peer) {
    if (!data) return;
    {
        std::lock_guard<std::mutex> lock(wifiSendMutex_);
        // When the queue is full the oldest datagram is dropped; with 256 queued, the 257th pushes
        // out the first.
        if (wifiSend_.size() >= options_.maxWifiSendQueue) wifiSend_.pop_front();
        UdpDatagram d;
        d.peer = peer;
        d.data.assign(data, data + length);
        wifiSend_.push_back(std::move(d));
    }
    wifiSendReady_.notify_one();
}

void udpnetManage::runWifiSend() {
    std::unique_lock<std::mutex> lock(wifiSendMutex_);
    for (;;) {
        // Once stopping_ is set the thread returns even with datagrams still queued.
        wifiSendReady_.wait(lock, [this] { return stopping_ || !wifiSend_.empty(); });
        if (stopping_) return;
        UdpDatagram d = std::move(wifiSend_.front());
        wifiSend_.pop_front();
        // The lock is released during sendto so that queueWifiSend() callers are not held up by
        // the socket.
        lock.unlock();
        // g_udpnetmode is read at send time; when it is 0 the popped datagram is discarded.
        if (g_udpnetmode != 0) server_->sendData_13769(d.data.data(), d.data.size(), d.peer);
        lock.lock();
    }
}
