#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/protocol_phy.h"

// Cuts complete frames (0xA5 ... 0x5A) out of one peer's byte stream, however
// the stream was segmented. Every 0xA5 starts a frame afresh, as the decoder
// does; bytes outside a frame are dropped. Memory stays bounded: a frame that
// grows past the limit without its end byte is dropped, and cutting resumes at
// the next 0xA5.
class FrameCutter {
public:
    explicit FrameCutter(size_t maxFrame = Frame::kMaxWire) : maxFrame_(maxFrame) {}

    // Consumes input up to and including the end of the next complete frame.
    // Returns the number of bytes consumed; `complete` tells whether `frame`
    // now holds a frame (0xA5, escaped body, 0x5A).
    size_t feed(const uint8_t* data, size_t length, std::vector<uint8_t>& frame, bool& complete);

    bool collecting() const { return collecting_; }
    size_t held() const { return buffer_.size(); }
    size_t capacity() const { return buffer_.capacity(); }
    uint64_t overflows() const { return overflows_; }

private:
    std::vector<uint8_t> buffer_;
    size_t maxFrame_;
    bool collecting_ = false;
    uint64_t overflows_ = 0;
};
