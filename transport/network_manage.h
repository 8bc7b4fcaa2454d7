#pragma once
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include "protocol/frame_link.h"
#include "transport/tcp_server.h"

// The TCP control link: a TcpServer on the control port and a thread that
// serves the frames of all clients one at a time through a FrameLink.
class networkManage {
public:
    struct Options {
        int port = 5005;            // 0: any free port
        std::string listenAddress;  // empty: every interface
        bool listen = true;         // false: the thread runs but nothing listens
        int pollMs = 10;            // longest sleep of an idle pass
        std::chrono::milliseconds passThroughWait{3000};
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
    void run();
    void servePass();

    Options options_;
    TcpServer server_;
    FrameLink link_;
    uint64_t handledClient_ = 0;  // the client whose frame the link is handling
    std::vector<uint8_t> answer_;
    std::atomic<bool> stopping_{false};
    pthread_t thread_{};
    bool running_ = false;
};
