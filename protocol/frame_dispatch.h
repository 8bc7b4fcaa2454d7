#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/message_deal.h"
#include "protocol/protocol_phy.h"
#include "protocol/requester.h"

// Checks wire frames and answers the ones the processor serves itself (every
// frame but the pass-through to the receiving cards). It holds decoding and
// encoding state and a body buffer, so an object serves one thread at a
// time; a link that serves frames on several threads gives each its own.
class FrameDispatch {
public:
    enum class Kind {
        Dropped,      // broken: no end byte, too short, wrong check byte
        Ignored,      // another box's answer heard on a shared link
        PassThrough,  // for a receiving card, through the sending card
        Local,        // for the processor itself
    };
    struct Config {
        int dispatchLink = Link::kControl;  // link code for message_group_deal
        bool answerEmpty = true;            // answer a handler result of 0 (TCP only)
        bool ignoreAnswers = false;         // boxes' answers reach this link (UDP)
    };

    explicit FrameDispatch(const Config& config);

    // Decodes and checks a wire frame. Its body (check byte included) stays
    // in body() until the next call. A PassThrough or Local frame counts as
    // the PC tool's activity.
    Kind accept(const uint8_t* wire, size_t length);
    uint8_t* body() { return body_.data(); }
    size_t bodyLength() const { return bodyLength_; }

    // Runs the handler of a local frame for `requester` and puts the wire
    // bytes of its answer in `answer`; false when the frame gets no answer.
    // `body` holds `length` bytes (check byte included) in a buffer of at
    // least kBodyRoom bytes: handlers write their answers in place.
    bool serve(uint8_t* body, size_t length, Requester::Id requester, std::vector<uint8_t>& answer);
    // The refusal (status 1) of a frame body, e.g. a card frame the sending
    // card would not take.
    void refuse(const uint8_t* body, std::vector<uint8_t>& answer);

    static constexpr size_t kBodyRoom = Frame::kMaxBody + 1;

private:
    Config config_;
    protocol_phy phy_;
    message_deal deal_;
    std::vector<uint8_t> body_;  // the decoder needs room for every wire byte
    size_t bodyLength_ = 0;
};
