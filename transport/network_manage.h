#pragma once
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

#include "protocol/frame_link.h"
#include "transport/frame_workers.h"
#include "transport/tcp_server.h"

// The TCP control link: a TcpServer on the control port and a thread that
// cuts the clients' frames and sends their answers. Each client is served in
// the order of its requests, one frame at a time, but no client waits for
// another: local frames are served by a few worker threads, and frames for
// the receiving cards wait in the link, one client after the other, for the
// pass-through that all links share.
class networkManage {
public:
    struct Options {
        int port = 5005;            // 0: any free port
        std::string listenAddress;  // empty: every interface
        bool listen = true;         // false: the thread runs but nothing listens
        int pollMs = 10;            // longest sleep of a pass while a card frame waits
        std::chrono::milliseconds passThroughWait{3000};
        size_t workers = 32;  // most local frames served at once
        TcpServerLimits limits;
        // g_port and g_networkMode.
        static Options fromGlobals();
    };

    // The process's link, on the sending card's pass-through, created on first use.
    static networkManage* pInstance();
    static networkManage* p_networkManage;

    networkManage(const Options& options, PassThroughPort& port);
    ~networkManage();
    networkManage(const networkManage&) = delete;
    networkManage& operator=(const networkManage&) = delete;

    // Listens (when enabled) and starts the thread. 255 when the thread cannot start.
    int initialize();
    // Ends the thread and closes every socket. The device never does; tests do.
    void stop();
    static void* acceptThread(void* arg);

    uint16_t port() const { return server_.port(); }
    bool listening() const { return server_.listening(); }
    size_t clientCount() const { return server_.clientCount(); }

private:
    // A card frame of a client, waiting for the pass-through.
    struct CardFrame {
        uint64_t client = 0;
        std::vector<uint8_t> body;
    };

    void run();
    void servePass();
    void takeFrames();
    void sendServed();
    void serveCardFrames();
    void answer(uint64_t client, const std::vector<uint8_t>& wire);
    bool cardFramesWait() const;

    Options options_;
    TcpServer server_;
    FrameLink link_;  // checks every frame; passes the card frames through
    std::deque<CardFrame> cardFrames_;
    uint64_t cardClient_ = 0;  // the client whose card frame the link waits on
    bool turnAwaited_ = false;
    uint32_t turnAwaitedSince_ = 0;  // G_timeTicks when the first card frame began to wait
    std::vector<uint8_t> answer_;
    std::vector<FrameWorkers::Done> served_;
    FrameWorkers workers_;  // last: its threads end before what they report to
    std::atomic<bool> stopping_{false};
    pthread_t thread_{};
    bool running_ = false;
};
