#pragma once
#include <cstdint>
#include <vector>

#include "protocol/message_deal.h"
#include "protocol/protocol_phy.h"

// A request body in a full-size frame buffer, as a link hands it to the
// dispatcher, and the answer written back into it.
class Request {
public:
    static constexpr uint16_t kCard = 0xF200;  // the sending card behind this processor

    Request(uint16_t destination, uint8_t code, uint8_t unitByte = 1)
        : buf_(Frame::kMaxBody + 1, 0) {
        put16(0, destination);
        put16(2, Frame::kPcAddress);
        buf_[7] = unitByte;
        buf_[9] = code;
    }
    static Request local(uint8_t code) { return Request(Frame::kLocalAddress0, code); }
    static Request card(uint8_t code, uint8_t unitByte = 1) {
        return Request(kCard, code, unitByte);
    }

    Request& u8(uint8_t v) {
        buf_[length_++] = v;
        return *this;
    }
    Request& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    Request& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Request& bytes(const std::vector<uint8_t>& v) {
        for (uint8_t b : v) u8(b);
        return *this;
    }
    // Address/length header of the RAM and flash commands (bytes 10-17).
    Request& block(uint32_t address, uint16_t n) { return u32(address).u16(n).u16(0); }
    // Shortens the body as sent (the bytes stay in the buffer).
    Request& cut(size_t length) {
        length_ = length;
        return *this;
    }

    int send() {
        message_deal deal;
        return deal.message_group_deal(buf_.data(), length_, Link::kControl);
    }
    uint8_t status() const { return buf_[10]; }
    // Answer payload bytes after the status byte.
    std::vector<uint8_t> data(size_t n) const {
        return std::vector<uint8_t>(buf_.begin() + 11, buf_.begin() + 11 + n);
    }
    uint8_t at(size_t i) const { return buf_[i]; }
    size_t length() const { return length_; }

private:
    void put16(size_t at, uint16_t v) {
        buf_[at] = v & 0xFF;
        buf_[at + 1] = v >> 8;
    }
    std::vector<uint8_t> buf_;
    size_t length_ = Frame::kHeaderSize;
};
