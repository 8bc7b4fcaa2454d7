#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "protocol/frame_dispatch.h"

// Serves the local frames of a link's clients on a few threads of their own,
// so that a command that takes its time (a bar code stored and synced, a
// flash written, a screenshot drawn by the panel) holds up no other client.
// The link hands over at most one frame per client at a time, which keeps
// each client's answers in the order of its requests. Threads are started
// as frames come in while every thread is busy, up to a bound, and then sleep
// on a condition variable until the next frame.
class FrameWorkers {
public:
    struct Job {
        uint64_t client = 0;
        std::vector<uint8_t> body;  // checked body, check byte included
    };
    struct Done {
        uint64_t client = 0;
        std::vector<uint8_t> answer;  // wire bytes; empty: the frame gets no answer
    };

    // `finished` runs on a worker's thread each time a frame was served, so
    // the link can collect the answer.
    FrameWorkers(const FrameDispatch::Config& config, uint8_t passNumber, size_t maxThreads,
                 std::function<void()> finished);
    ~FrameWorkers();
    FrameWorkers(const FrameWorkers&) = delete;
    FrameWorkers& operator=(const FrameWorkers&) = delete;

    void submit(Job job);
    // Moves out the frames served since the last call, in the order they were.
    void takeDone(std::vector<Done>& out);
    // Lets the frames being served end, drops those not begun, ends the threads.
    void stop();

    size_t threads() const;

private:
    void run();

    const FrameDispatch::Config config_;
    const uint8_t passNumber_;
    const size_t maxThreads_;
    std::function<void()> finished_;

    mutable std::mutex mutex_;
    std::condition_variable jobReady_;
    std::deque<Job> jobs_;
    std::vector<Done> done_;
    std::vector<std::thread> threads_;
    size_t idle_ = 0;  // threads waiting for a job
    bool stopping_ = false;
};
