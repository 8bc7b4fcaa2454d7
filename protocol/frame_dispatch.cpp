#include "protocol/frame_dispatch.h"

#include <cstring>

#include "core/global.h"
#include "core/utils.h"

FrameDispatch::FrameDispatch(const Config& config) : config_(config) {}

FrameDispatch::Kind FrameDispatch::accept(const uint8_t* wire, size_t length) {
    bodyLength_ = 0;
    // Allocated once used: a thread that only serves bodies decoded elsewhere needs none.
    if (body_.empty()) body_.resize(Frame::kMaxWire > kBodyRoom ? Frame::kMaxWire : kBodyRoom);
    size_t n = 0;
    if (length > body_.size() || !phy_.decodeChecked(wire, length, body_.data(), n))
        return Kind::Dropped;
    bodyLength_ = n;
    // Another box's answer heard on a shared link: answering it would start
    // an endless exchange between boxes.
    if (config_.ignoreAnswers && Frame::isAnswer(body_.data())) return Kind::Ignored;
    pc_cmd_valid = 1;
    pc_cmd_time = G_timeTicks.load();
    return Frame::isPassThrough(body_.data()) ? Kind::PassThrough : Kind::Local;
}

bool FrameDispatch::serve(uint8_t* body, size_t length, Requester::Id requester,
                          std::vector<uint8_t>& answer) {
    answer.clear();
    if (length < Frame::kMinBody) return false;
    int n;
    {
        Requester::Scope scope(requester);
        n = deal_.message_group_deal(body, length - 1, config_.dispatchLink);
    }
    // A handler result that would not fit the buffer is a handler fault: say nothing.
    if (n < 0 || Frame::kHeaderSize + static_cast<size_t>(n) + 1 > kBodyRoom) return false;
    if (n == 0 && !config_.answerEmpty) return false;

    size_t payloadEnd = Frame::kHeaderSize + static_cast<size_t>(n);
    protocol_phy::swap_phy_head(body);
    body[payloadEnd] = Utils::BCC(body, payloadEnd);
    answer.resize(2 * (payloadEnd + 1) + 4);
    answer.resize(phy_.data_re_transf_meaning(answer.data(), body, payloadEnd + 1));
    return true;
}

void FrameDispatch::refuse(const uint8_t* body, std::vector<uint8_t>& answer) {
    uint8_t refusal[Frame::kHeaderSize + 2];
    std::memcpy(refusal, body, Frame::kHeaderSize);
    protocol_phy::swap_phy_head(refusal);
    refusal[Frame::kHeaderSize] = 1;
    refusal[Frame::kHeaderSize + 1] = Utils::BCC(refusal, Frame::kHeaderSize + 1);
    answer.resize(2 * sizeof refusal + 4);
    answer.resize(phy_.data_re_transf_meaning(answer.data(), refusal, sizeof refusal));
}
