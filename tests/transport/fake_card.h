#pragma once
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "core/global.h"
#include "protocol/frame_link.h"

// A scripted sending card behind the pass-through: records what links hand
// over and answers when the test says so, from any thread.
class FakeCard : public PassThroughPort {
public:
    using Bytes = std::vector<uint8_t>;

    ~FakeCard() override {
        for (auto& t : workers_) t.join();
    }

    void lock() override { mutex_.lock(); }
    void unlock() override { mutex_.unlock(); }
    bool answerReady() override { return ready_; }
    void clearAnswerReady() override { ready_ = false; }
    bool handOver(const uint8_t* body, size_t length) override {
        handed_.emplace_back(body, body + length);
        portAtHandOver_ = g_passby_trans_port;
        readyAtHandOver_ = ready_;
        if (onHandOver) onHandOver(handed_.back());
        return true;
    }
    void service() override { ++services_; }
    void setAnswerSink(int linkCode, AnswerSink sink) override {
        std::lock_guard<std::mutex> lock(sinkMutex_);
        sinks_[linkCode] = std::move(sink);
    }

    // What the receive path does with a card's answer: queue it for the
    // link, then raise answer-ready.
    void answer(int linkCode, const Bytes& wire) {
        {
            std::lock_guard<std::mutex> lock(sinkMutex_);
            auto it = sinks_.find(linkCode);
            if (it != sinks_.end() && it->second) it->second(wire);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        ready_ = true;
    }
    // As the sending card's receive path: to the link the pass-through
    // belongs to, which then belongs to none.
    void answerTheOwner(const Bytes& wire) { answer(g_passby_trans_port.exchange(255), wire); }
    void answerLater(int linkCode, Bytes wire, std::chrono::milliseconds delay) {
        workers_.emplace_back([this, linkCode, wire, delay] {
            std::this_thread::sleep_for(delay);
            answer(linkCode, wire);
        });
    }
    void raiseReady() {
        std::lock_guard<std::mutex> lock(mutex_);
        ready_ = true;
    }

    // Runs inside handOver, with the card's mutex held.
    std::function<void(const Bytes& body)> onHandOver;

    std::vector<Bytes> handed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return handed_;
    }
    uint8_t portAtHandOver() {
        std::lock_guard<std::mutex> lock(mutex_);
        return portAtHandOver_;
    }
    bool readyAtHandOver() {
        std::lock_guard<std::mutex> lock(mutex_);
        return readyAtHandOver_;
    }
    int services() {
        std::lock_guard<std::mutex> lock(mutex_);
        return services_;
    }

private:
    std::mutex mutex_;
    bool ready_ = false;
    std::vector<Bytes> handed_;
    uint8_t portAtHandOver_ = 0;
    bool readyAtHandOver_ = false;
    int services_ = 0;
    std::mutex sinkMutex_;
    std::map<int, AnswerSink> sinks_;
    std::vector<std::thread> workers_;
};
