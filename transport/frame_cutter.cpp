#include "transport/frame_cutter.h"

#include <cstring>

#include "protocol/byte_scan.h"

size_t FrameCutter::feed(const uint8_t* data, size_t length, std::vector<uint8_t>& frame,
                         bool& complete) {
    complete = false;
    size_t i = 0;
    while (i < length) {
        if (!collecting_) {
            const void* start = std::memchr(data + i, Frame::kStart, length - i);
            if (!start) return length;
            i = static_cast<const uint8_t*>(start) - data;
            collecting_ = true;
            buffer_.clear();
        }
        // Copy the run of ordinary bytes up to the next start or end byte at once.
        size_t j = i;
        if (data[j] == Frame::kStart) {
            buffer_.clear();
            buffer_.push_back(Frame::kStart);
            ++j;
        }
        size_t runStart = j;
        static constexpr uint8_t kBounds[] = {Frame::kStart, Frame::kEnd};
        j = static_cast<size_t>(ByteScan::findAny(data + j, data + length, kBounds) - data);
        size_t run = j - runStart;
        bool ends = j < length && data[j] == Frame::kEnd;
        if (buffer_.size() + run + (ends ? 1 : 0) > maxFrame_) {
            // Too long for any frame: give it up and wait for the next start byte.
            buffer_.clear();
            buffer_.shrink_to_fit();
            collecting_ = false;
            ++overflows_;
            i = ends ? j + 1 : j;
            continue;
        }
        if (buffer_.capacity() < buffer_.size() + run + 1) {
            // A frame mostly arrives in a few large pieces: grow once per piece, not per doubling.
            buffer_.reserve(buffer_.size() + run + 1);
        }
        buffer_.insert(buffer_.end(), data + runStart, data + j);
        if (ends) {
            buffer_.push_back(Frame::kEnd);
            collecting_ = false;
            frame.swap(buffer_);
            buffer_.clear();
            complete = true;
            return j + 1;
        }
        i = j;
    }
    return length;
}
