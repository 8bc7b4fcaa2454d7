#pragma once
#include "protocol/frame_link.h"

// The pass-through of the links, onto the sending-card manager.
class FpgaPassThrough : public PassThroughPort {
public:
    void lock() override;
    void unlock() override;
    bool answerReady() override;
    void clearAnswerReady() override;
    bool handOver(const uint8_t* body, size_t length) override;
    void service() override;
    void setAnswerSink(int linkCode, AnswerSink sink) override;

    static FpgaPassThrough& instance();
};
