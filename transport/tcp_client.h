#pragma once
#include <cstddef>
#include <cstdint>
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
    size_t queuedFrames = 0;
    size_t queuedBytes = 0;

    bool hasInput() const { return inputPos < input.size(); }
    size_t pendingOutput() const { return output.size() - outputPos; }
};
