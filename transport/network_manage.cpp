#include "transport/network_manage.h"

#include <cstdio>

#include "core/global.h"
#include "core/log_msg.h"
#include "protocol/file_transfer.h"

namespace {

constexpr uint8_t kPassNumber = 2;

FrameLink::Config tcpLinkConfig(const networkManage::Options& options) {
    FrameLink::Config config;
    config.passNumber = kPassNumber;
    config.dispatchLink = Link::kControl;
    config.answerEmpty = true;  // the PC tool waits for an answer to every TCP frame
    config.waitLimit = options.passThroughWait;
    return config;
}

}  // namespace

networkManage::Options networkManage::Options::fromGlobals() {
    Options options;
    options.port = g_port;
    options.listen = g_networkMode != 0;
    return options;
}

networkManage::networkManage(const Options& options, PassThroughPort& port)
    : options_(options),
      server_(options.limits),
      link_(tcpLinkConfig(options), port, [this] { server_.wake(); }) {}

networkManage::~networkManage() { stop(); }

int networkManage::initialize() {
    if (options_.listen) server_.initialize(options_.port, options_.listenAddress);
    if (::pthread_create(&thread_, nullptr, &networkManage::acceptThread, this) != 0) {
        debugPrint("create accept thread failed\n");
        writeLogMsg(1, "create accept thread failed");
        return 255;
    }
    running_ = true;
    return 0;
}

void networkManage::stop() {
    if (!running_) return;
    stopping_ = true;
    server_.wake();
    ::pthread_join(thread_, nullptr);
    running_ = false;
}

void* networkManage::acceptThread(void* arg) {
    auto* network = static_cast<networkManage*>(arg);
    if (!network) {
        debugPrint("networkManage::acceptThread() pNetwork is null\n");
        writeLogMsg(2, "networkManage::acceptThread() pNetwork is null");
        return nullptr;
    }
    network->run();
    return nullptr;
}

void networkManage::run() {
    while (!stopping_) {
        // Queued frames are served without sleeping. While a receiving card's
        // answer is awaited the wait is one tick, to poll for it; otherwise the
        // thread sleeps until traffic arrives or it is woken.
        bool idle = link_.state() == FrameLink::State::Idle;
        bool work = idle && server_.hasFrames();
        server_.recvData(work ? 0 : idle ? -1 : options_.pollMs);
        // A client that left in the middle of a file transfer leaves no file behind.
        FileTransfer::abandonIfGone(kPassNumber,
                                    [this](uint64_t client) { return server_.hasClient(client); });
        servePass();
    }
}

void networkManage::servePass() {
    if (link_.state() == FrameLink::State::Idle) {
        ReceivedFrame frame;
        if (server_.popFrame(frame)) {
            handledClient_ = frame.client;
            if (link_.handle(frame.wire.data(), frame.wire.size(), answer_, frame.client) ==
                FrameLink::Outcome::Answered)
                server_.sendData(answer_.data(), answer_.size(), handledClient_);
        }
    }
    if (link_.state() == FrameLink::State::Waiting &&
        link_.pollWait(answer_) == FrameLink::WaitResult::Answered)
        // The client may have left meanwhile; the answer is then dropped.
        server_.sendData(answer_.data(), answer_.size(), handledClient_);
}
