#pragma once
#include <cstddef>
#include <cstdint>

// Link codes handed to the dispatcher.
namespace Link {
constexpr int kControl = 5;  // TCP, UDP and serial control links
constexpr int kCloud = 4;    // the 4G cloud link
}  // namespace Link

// Turns one accepted frame body into an action and an answer payload. One
// object per link; handlers work on the process-wide managers.
class message_deal {
public:
    // `body` holds the header and payload (no check byte), `length` bytes, in a
    // buffer of at least Frame::kMaxBody + 1 bytes: the answer payload is
    // written in place from byte 10 on. Returns the answer payload length.
    int message_group_deal(uint8_t* body, size_t length, int link);
};
