#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "protocol/frame_dispatch.h"

// The sending card's side of the pass-through, as a link sees it. The real
// one wraps fpga_manage; tests put a scripted card behind it.
class PassThroughPort {
public:
    using AnswerSink = std::function<void(const std::vector<uint8_t>& wire)>;
    virtual ~PassThroughPort() = default;
    // The manager's pass-through mutex.
    virtual void lock() = 0;
    virtual void unlock() = 0;
    // The manager's answer-ready flag; called with the mutex held.
    virtual bool answerReady() = 0;
    virtual void clearAnswerReady() = 0;
    // Hands a whole body (with its check byte) to the ports; mutex held.
    // false: the sending card refused the frame (too long for a card frame).
    virtual bool handOver(const uint8_t* body, size_t length) = 0;
    // Services the sending card's interrupt, which collects card answers; mutex held.
    virtual void service() = 0;
    // Where the sending card's receive path delivers answers for a link code.
    virtual void setAnswerSink(int linkCode, AnswerSink sink) = 0;

    // The cards' answers carry no mark of the link that asked, so one link
    // passes frames through at a time: it takes the turn before it hands a
    // frame over and gives it back once the answer came or its wait ended.
    // Another link waits for the turn meanwhile, up to `limit`; false when
    // it did not come.
    bool takeTurn(uint8_t link, std::chrono::milliseconds limit);
    void giveTurn(uint8_t link);

private:
    static constexpr uint8_t kNobody = 0xFF;
    std::mutex turnMutex_;
    std::condition_variable turnFree_;
    uint8_t turnOwner_ = kNobody;
};

// The receive-and-answer procedure every control link shares: check a wire
// frame, hand it to the receiving cards or to the dispatcher, build the answer.
// Cutting frames out of the link's byte stream and sending stay with the link.
// One object per link, used from the link's thread only; pass-through answers
// may arrive from any thread. A link may serve its local frames on other
// threads (each with its own FrameDispatch) and pass only the card frames
// through this object.
class FrameLink {
public:
    enum class State : uint8_t { Idle = 0, Waiting = 1, Answering = 2 };
    // Busy: the pass-through is another link's; nothing was done.
    enum class Outcome { Dropped, Answered, Silent, Forwarded, Busy };
    enum class WaitResult { Waiting, Answered, TimedOut };

    struct Config {
        uint8_t passNumber = 2;                     // g_passby_trans_port: 1 serial, 2 TCP, 3 UDP
        int dispatchLink = Link::kControl;          // link code for message_group_deal
        bool answerEmpty = true;                    // answer a handler result of 0 (TCP only)
        bool ignoreAnswers = false;                 // boxes' answers reach this link (UDP)
        std::chrono::milliseconds waitLimit{3000};  // longest wait for a card's answer
        FrameDispatch::Config dispatch() const {
            return {dispatchLink, answerEmpty, ignoreAnswers};
        }
    };

    // `answerArrived` runs on the delivering thread after a card's answer was
    // queued, so the link can end its wait early.
    FrameLink(const Config& config, PassThroughPort& port,
              std::function<void()> answerArrived = nullptr);
    ~FrameLink();
    FrameLink(const FrameLink&) = delete;
    FrameLink& operator=(const FrameLink&) = delete;

    // Handles one complete wire frame while idle. Answered: `answer` holds the
    // wire bytes to send. Forwarded: the link now waits for a card's answer.
    // `peer` names the sender on this link (Requester) for the handlers. A
    // card frame waits for another link's pass-through to end, within twice
    // the answer wait.
    Outcome handle(const uint8_t* wire, size_t length, std::vector<uint8_t>& answer,
                   uint64_t peer = 0);

    // For a link that serves local frames elsewhere: checks a wire frame,
    // whose body then stays in acceptedBody() until the next call.
    FrameDispatch::Kind accept(const uint8_t* wire, size_t length) {
        return dispatch_.accept(wire, length);
    }
    const uint8_t* acceptedBody() { return dispatch_.body(); }
    size_t acceptedLength() const { return dispatch_.bodyLength(); }
    // Hands a card frame body (check byte included) to the sending card while
    // idle, once the pass-through is this link's; waits up to `turnWait` for
    // another link's to end. Forwarded: the link waits for the card's answer.
    // Answered: the sending card refused the frame and `answer` says so.
    // Busy: the turn did not come; nothing was done.
    Outcome passThrough(const uint8_t* body, size_t length, std::chrono::milliseconds turnWait,
                        std::vector<uint8_t>& answer);
    // One poll of the waiting state. Answered: `answer` holds the card's answer.
    WaitResult pollWait(std::vector<uint8_t>& answer);

    State state() const { return state_; }
    const Config& config() const { return config_; }

private:
    void deliver(const std::vector<uint8_t>& wire);
    void endWait();
    bool forward(const uint8_t* body, size_t bodyLength);

    Config config_;
    PassThroughPort& port_;
    std::function<void()> answerArrived_;
    FrameDispatch dispatch_;
    std::atomic<State> state_{State::Idle};
    uint32_t waitStart_ = 0;  // G_timeTicks when the card's answer began to be awaited

    std::mutex answersMutex_;
    std::deque<std::vector<uint8_t>> answers_;
};
