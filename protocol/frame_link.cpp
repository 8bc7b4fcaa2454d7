/*
 * Runs a link's frame handling on top of FrameDispatch and a PassThroughPort shared by the links.
 * handle() serves local frames at once. It sends card frames through passThrough(), which takes
 * the port's turn and forward()s the body, and the link then stays in Waiting while the port's
 * receive path queues card answers through deliver(). The link must call pollWait() repeatedly:
 * each call services the port and hands out the first queued answer, or gives up through endWait()
 * after waitLimit, and both ways return the turn.
 */
#include "protocol/frame_link.h"

#include "core/global.h"
#include "core/log_msg.h"
#include "core/utils.h"

namespace {

// A card answers one request; more than a few queued answers means stale ones.
constexpr size_t kMaxQueuedAnswers = 8;

// Holds the port's pass-through mutex for a scope, so every early return still unlocks it.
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

// Waits under turnMutex_ until the turn is free or already this link's, so a link that still holds
// it gets it back at once; returns false after `limit` and leaves the turn unchanged.
bool PassThroughPort::takeTurn(uint8_t link, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(turnMutex_);
    if (!turnFree_.wait_for(lock, limit,
                            [&] { return turnOwner_ == kNobody || turnOwner_ == link; }))
        return false;
    turnOwner_ = link;
    return true;
}

// A link that does not own the turn cannot free it; waiters are woken only after turnMutex_ is
// released.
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
      dispatch_(config.dispatch()) {
    // Answers that the port delivers for this link's code land in deliver(), possibly on another
    // thread.
    port_.setAnswerSink(config_.passNumber,
                        [this](const std::vector<uint8_t>& wire) { deliver(wire); });
}

FrameLink::~FrameLink() {
    // Unhooks the sink first, then frees the turn only if this link still holds it.
    port_.setAnswerSink(config_.passNumber, nullptr);
    port_.giveTurn(config_.passNumber);
}

FrameLink::Outcome FrameLink::handle(const uint8_t* wire, size_t length,
                                     std::vector<uint8_t>& answer, uint64_t peer) {
    answer.clear();
    switch (dispatch_.accept(wire, length)) {
        case FrameDispatch::Kind::Dropped:
            return Outcome::Dropped;
        case FrameDispatch::Kind::Ignored:
            return Outcome::Silent;
        case FrameDispatch::Kind::PassThrough: {
            // Another link's pass-through ends within its own wait limit.
            Outcome o = passThrough(dispatch_.body(), dispatch_.bodyLength(), 2 * config_.waitLimit,
                                    answer);
            if (o != Outcome::Busy) return o;
            writeLogMsg(
                2, QString("link %1: pass-through busy, frame dropped").arg(config_.passNumber));
            return Outcome::Dropped;
        }
        case FrameDispatch::Kind::Local:
            break;
    }
    // Lets state() readers on other threads see that the handler is running.
    state_ = State::Answering;
    bool answered = dispatch_.serve(dispatch_.body(), dispatch_.bodyLength(),
                                    Requester::make(config_.passNumber, peer), answer);
    state_ = State::Idle;
    return answered ? Outcome::Answered : Outcome::Silent;
}

FrameLink::Outcome FrameLink::passThrough(const uint8_t* body, size_t length,
                                          std::chrono::milliseconds turnWait,
                                          std::vector<uint8_t>& answer) {
    answer.clear();
    // When the turn does not come, nothing is touched: no state change and no answer.
    if (!port_.takeTurn(config_.passNumber, turnWait)) return Outcome::Busy;
    if (forward(body, length)) return Outcome::Forwarded;
    // Refused by the sending card: say so at once instead of letting the
    // tool wait for an answer that cannot come.
    endWait();
    dispatch_.refuse(body, answer);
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
    // The ready flag and the global are changed under the port's mutex. A refused hand-over puts
    // the global back to 255, so it no longer names this link.
    PortLock lock(port_);
    port_.clearAnswerReady();
    g_passby_trans_port = config_.passNumber;
    if (port_.handOver(body, bodyLength)) return true;
    g_passby_trans_port = 255;
    return false;
}

FrameLink::WaitResult FrameLink::pollWait(std::vector<uint8_t>& answer) {
    answer.clear();
    // Outside Waiting there is nothing to poll, so Answered comes back with an empty answer.
    if (state_ != State::Waiting) return WaitResult::Answered;
    bool ready;
    {
        PortLock lock(port_);
        port_.service();
        ready = port_.answerReady();
    }
    // A set ready flag with an empty queue leaves answer empty, so the call goes on to the time
    // check.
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
    // The ticks since forward() times kTickMs give milliseconds, which are compared with waitLimit
    // (3000 by default).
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
        // Answers that arrive outside a wait, or beyond eight queued ones, are dropped without
        // calling answerArrived_.
        if (state_ != State::Waiting || answers_.size() >= kMaxQueuedAnswers) return;
        answers_.push_back(wire);
    }
    // The callback runs after answersMutex_ is released, so it never runs while the queue is
    // locked.
    if (answerArrived_) answerArrived_();
}
