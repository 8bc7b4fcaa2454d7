#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "transport/frame_cutter.h"

// What the server keeps for one connected client. Everything is bounded by
// the server's limits, so one misbehaving client cannot exhaust memory.
struct TcpClient {
    int fd = -1;
    uint64_t id = 0;  // never reused, unlike descriptors: late answers cannot reach a newcomer
    FrameCutter cutter;
    // Received bytes not yet cut, kept while the client's frame queue is full.
    std::vector<uint8_t> input;
    size_t inputPos = 0;
    // Answer bytes the socket did not take yet.
    std::vector<uint8_t> output;
    size_t outputPos = 0;
    // Complete frames waiting for the link, oldest first.
    std::deque<std::vector<uint8_t>> frames;
    size_t queuedBytes = 0;
    uint32_t lastActive = 0;  // G_timeTicks when it last sent bytes or took answer bytes
    // It sent a whole frame once: a working tool, not a connection that only came.
    bool sentFrame = false;
    // One of its frames is being served; the next waits, so its answers keep their order.
    bool inService = false;

    bool hasInput() const { return inputPos < input.size(); }
    // Its requests wait for the server: it is not idle, whatever the time.
    bool awaitsService() const { return !frames.empty() || hasInput() || inService; }
    size_t capacity() const {
        size_t total = input.capacity() + output.capacity() + cutter.capacity();
        for (const auto& f : frames) total += f.capacity();
        return total;
    }
    size_t pendingOutput() const { return output.size() - outputPos; }
};
