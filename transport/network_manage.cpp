#include "transport/network_manage.h"

#include <cstdio>

#include "core/global.h"
#include "core/log_msg.h"
#include "core/utils.h"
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
      link_(tcpLinkConfig(options), port, [this] { server_.wake(); }),
      workers_(tcpLinkConfig(options).dispatch(), kPassNumber, options.workers,
               [this] { server_.wake(); }) {}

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
    workers_.stop();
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
        // Frames ready to go are taken without sleeping. While a card frame
        // waits for the pass-through or for its card's answer the wait is one
        // poll period, to look again; otherwise the thread sleeps until
        // traffic arrives or it is woken (a worker served a frame, a card
        // answered).
        int wait = server_.hasFrames() ? 0 : cardFramesWait() ? options_.pollMs : -1;
        server_.recvData(wait);
        // A client that left in the middle of a file transfer leaves no file behind.
        FileTransfer::abandonIfGone(kPassNumber,
                                    [this](uint64_t client) { return server_.hasClient(client); });
        servePass();
    }
}

bool networkManage::cardFramesWait() const {
    return link_.state() == FrameLink::State::Waiting || !cardFrames_.empty();
}

void networkManage::servePass() {
    sendServed();
    takeFrames();
    serveCardFrames();
}

void networkManage::answer(uint64_t client, const std::vector<uint8_t>& wire) {
    // The client may have left meanwhile; the answer is then dropped.
    if (!wire.empty()) server_.sendData(wire.data(), wire.size(), client);
}

void networkManage::sendServed() {
    workers_.takeDone(served_);
    for (const FrameWorkers::Done& done : served_) {
        answer(done.client, done.answer);
        server_.frameServed(done.client);
    }
    served_.clear();
}

void networkManage::takeFrames() {
    ReceivedFrame frame;
    while (server_.popFrame(frame)) {
        switch (link_.accept(frame.wire.data(), frame.wire.size())) {
            case FrameDispatch::Kind::Local: {
                const uint8_t* body = link_.acceptedBody();
                workers_.submit({frame.client, {body, body + link_.acceptedLength()}});
                break;
            }
            case FrameDispatch::Kind::PassThrough: {
                const uint8_t* body = link_.acceptedBody();
                cardFrames_.push_back({frame.client, {body, body + link_.acceptedLength()}});
                break;
            }
            case FrameDispatch::Kind::Dropped:
            case FrameDispatch::Kind::Ignored:
                server_.frameServed(frame.client);  // no answer: its next frame may go
                break;
        }
    }
}

void networkManage::serveCardFrames() {
    if (link_.state() == FrameLink::State::Waiting) {
        FrameLink::WaitResult r = link_.pollWait(answer_);
        if (r == FrameLink::WaitResult::Waiting) return;
        if (r == FrameLink::WaitResult::Answered) answer(cardClient_, answer_);
        server_.frameServed(cardClient_);
    }
    // The link passes one client's card frame through at a time, in the order
    // they came; each waits for the turn without holding up the link.
    while (!cardFrames_.empty()) {
        CardFrame& next = cardFrames_.front();
        if (!server_.hasClient(next.client)) {  // it left: nobody waits for the answer
            cardFrames_.pop_front();
            continue;
        }
        if (!turnAwaited_) {
            turnAwaited_ = true;
            turnAwaitedSince_ = G_timeTicks.load();
        }
        FrameLink::Outcome o = link_.passThrough(next.body.data(), next.body.size(),
                                                 std::chrono::milliseconds(0), answer_);
        if (o == FrameLink::Outcome::Busy) {
            // Another link's pass-through ends within its own wait limit.
            auto waited = std::chrono::milliseconds(Utils::getTimeSpace(turnAwaitedSince_) *
                                                    TickClock::kTickMs);
            if (waited < 2 * options_.passThroughWait) return;
            writeLogMsg(2, QString("link %1: pass-through busy, frame dropped").arg(kPassNumber));
            server_.frameServed(next.client);
            cardFrames_.pop_front();
            turnAwaited_ = false;
            continue;
        }
        turnAwaited_ = false;
        const uint64_t client = next.client;
        cardFrames_.pop_front();
        if (o == FrameLink::Outcome::Forwarded) {
            cardClient_ = client;
            return;
        }
        answer(client, answer_);  // the sending card refused it
        server_.frameServed(client);
    }
}
