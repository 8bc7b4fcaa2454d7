#include "protocol/frame_link.h"

#include "core/global.h"
#include "core/log_msg.h"
#include "core/utils.h"
#include "protocol/requester.h"

namespace {

// A card answers one request; more than a few queued answers means stale ones.
constexpr size_t kMaxQueuedAnswers = 8;

class PortLock {
public:
    explicit PortLock(PassThroughPort& port) : port_(port) { port_.lock(); }
    ~PortLock() { port_.unlock(); }
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

private:
    PassThroughPort& port_;
};

}  // namespace

bool PassThroughPort::takeTurn(uint8_t link, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(turnMutex_);
    if (!turnFree_.wait_for(lock, limit,
                            [&] { return turnOwner_ == kNobody || turnOwner_ == link; }))
        return false;
    turnOwner_ = link;
    return true;
}

void PassThroughPort::giveTurn(uint8_t link) {
    {
        std::lock_guard<std::mutex> lock(turnMutex_);
        if (turnOwner_ != link) return;
        turnOwner_ = kNobody;
    }
    turnFree_.notify_all();
}

FrameLink::FrameLink(const Config& config, PassThroughPort& port,
                     std::function<void()> answerArrived)
    : config_(config),
      port_(port),
      answerArrived_(std::move(answerArrived)),
      // The decoder needs room for every wire byte; handlers need kMaxBody + 1.
      body_(Frame::kMaxWire > Frame::kMaxBody + 1 ? Frame::kMaxWire : Frame::kMaxBody + 1) {
    port_.setAnswerSink(config_.passNumber,
                        [this](const std::vector<uint8_t>& wire) { deliver(wire); });
}

FrameLink::~FrameLink() {
    port_.setAnswerSink(config_.passNumber, nullptr);
    port_.giveTurn(config_.passNumber);
}

FrameLink::Outcome FrameLink::handle(const uint8_t* wire, size_t length,
                                     std::vector<uint8_t>& answer, uint64_t peer) {
    answer.clear();
    size_t bodyLength = 0;
    if (length > body_.size() || !phy_.decodeChecked(wire, length, body_.data(), bodyLength))
        return Outcome::Dropped;
    // Another box's answer heard on a shared link: answering it would start
    // an endless exchange between boxes.
    if (config_.ignoreAnswers && Frame::isAnswer(body_.data())) return Outcome::Silent;
    pc_cmd_valid = 1;
    pc_cmd_time = G_timeTicks.load();

    uint8_t* body = body_.data();
    if (Frame::isPassThrough(body)) {
        // Another link's pass-through ends within its own wait limit.
        if (!port_.takeTurn(config_.passNumber, 2 * config_.waitLimit)) {
            writeLogMsg(
                2, QString("link %1: pass-through busy, frame dropped").arg(config_.passNumber));
            return Outcome::Dropped;
        }
        if (forward(body, bodyLength)) return Outcome::Forwarded;
        // Refused by the sending card: say so at once instead of letting the
        // tool wait for an answer that cannot come.
        endWait();
        protocol_phy::swap_phy_head(body);
        body[Frame::kHeaderSize] = 1;
        body[Frame::kHeaderSize + 1] = Utils::BCC(body, Frame::kHeaderSize + 1);
        answer.resize(2 * (Frame::kHeaderSize + 2) + 4);
        answer.resize(phy_.data_re_transf_meaning(answer.data(), body, Frame::kHeaderSize + 2));
        return Outcome::Answered;
    }

    state_ = State::Answering;
    int n;
    {
        Requester::Scope requester(Requester::make(config_.passNumber, peer));
        n = deal_.message_group_deal(body, bodyLength - 1, config_.dispatchLink);
    }
    state_ = State::Idle;
    // A handler result that would not fit the buffer is a handler fault: say nothing.
    if (n < 0 || Frame::kHeaderSize + static_cast<size_t>(n) + 1 > body_.size())
        return Outcome::Silent;
    if (n == 0 && !config_.answerEmpty) return Outcome::Silent;

    size_t payloadEnd = Frame::kHeaderSize + static_cast<size_t>(n);
    protocol_phy::swap_phy_head(body);
    body[payloadEnd] = Utils::BCC(body, payloadEnd);
    answer.resize(2 * (payloadEnd + 1) + 4);
    answer.resize(phy_.data_re_transf_meaning(answer.data(), body, payloadEnd + 1));
    return Outcome::Answered;
}

// Hands a pass-through frame to the ports; the turn is this link's.
bool FrameLink::forward(const uint8_t* body, size_t bodyLength) {
    {
        // Answers left over from an earlier request must not answer this one.
        std::lock_guard<std::mutex> lock(answersMutex_);
        answers_.clear();
        waitStart_ = G_timeTicks.load();
        state_ = State::Waiting;
    }
    PortLock lock(port_);
    port_.clearAnswerReady();
    g_passby_trans_port = config_.passNumber;
    if (port_.handOver(body, bodyLength)) return true;
    g_passby_trans_port = 255;
    return false;
}

FrameLink::WaitResult FrameLink::pollWait(std::vector<uint8_t>& answer) {
    answer.clear();
    if (state_ != State::Waiting) return WaitResult::Answered;
    bool ready;
    {
        PortLock lock(port_);
        port_.service();
        ready = port_.answerReady();
    }
    if (ready) {
        std::lock_guard<std::mutex> lock(answersMutex_);
        if (!answers_.empty()) {
            answer = std::move(answers_.front());
            answers_.pop_front();
        }
    }
    if (!answer.empty()) {
        {
            PortLock lock(port_);
            port_.clearAnswerReady();
        }
        state_ = State::Idle;
        port_.giveTurn(config_.passNumber);
        return WaitResult::Answered;
    }
    if (std::chrono::milliseconds(Utils::getTimeSpace(waitStart_) * TickClock::kTickMs) <
        config_.waitLimit)
        return WaitResult::Waiting;

    // No card answered: give the pass-through up so the link serves its
    // other frames again.
    debugPrint("link %d: no answer from the receiving card, wait dropped\n", config_.passNumber);
    writeLogMsg(2, QString("link %1: pass-through answer time-out").arg(config_.passNumber));
    endWait();
    return WaitResult::TimedOut;
}

void FrameLink::endWait() {
    {
        PortLock lock(port_);
        port_.clearAnswerReady();
        // A late answer must not come back to this link while it serves another frame.
        if (g_passby_trans_port == config_.passNumber) g_passby_trans_port = 255;
    }
    {
        std::lock_guard<std::mutex> lock(answersMutex_);
        answers_.clear();
        state_ = State::Idle;
    }
    port_.giveTurn(config_.passNumber);
}

void FrameLink::deliver(const std::vector<uint8_t>& wire) {
    {
        std::lock_guard<std::mutex> lock(answersMutex_);
        if (state_ != State::Waiting || answers_.size() >= kMaxQueuedAnswers) return;
        answers_.push_back(wire);
    }
    if (answerArrived_) answerArrived_();
}
