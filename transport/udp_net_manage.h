#pragma once
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "protocol/frame_link.h"
#include "transport/udp_server.h"

// The UDP control link and the WiFi module's datagrams. One thread serves
// control frames one at a time through a FrameLink and broadcasts the
// answers to the requester's port; two more receive and send the WiFi
// module's datagrams.
class udpnetManage {
public:
    struct Options {
        bool enabled = true;  // false: no server, no threads
        UdpServerOptions server;
        int pollMs = 10;  // how often a waited-for card answer is looked for
        std::chrono::milliseconds passThroughWait{3000};
        size_t maxWifiSendQueue = 256;
        // g_udpnetmode, and the port and broadcast address from the settings file.
        static Options fromGlobals();
    };

    // The process's link, on the sending card's pass-through, created on first use.
    static udpnetManage* pInstance();
    static udpnetManage* p_udpnetManage;

    udpnetManage(const Options& options, PassThroughPort& port);
    ~udpnetManage();
    udpnetManage(const udpnetManage&) = delete;
    udpnetManage& operator=(const udpnetManage&) = delete;

    // Binds the sockets and starts the three threads. 255 when the control
    // socket or a thread failed (the threads that could start still run).
    int initialize();
    // Ends the threads and closes the sockets. The device never does; tests do.
    void stop();
    static void* udpacceptThread(void* arg);
    static void* udp_13769_acceptThread(void* arg);
    static void* udp_13769_sendThread(void* arg);

    // For the WiFi manager: a datagram for the module, sent by the send thread.
    void queueWifiSend(const uint8_t* data, size_t length, const sockaddr_in& peer);
    // Null when the link is switched off.
    UdpServer* server() { return server_.get(); }

private:
    void runControl();
    void runWifiReceive();
    void runWifiSend();
    void servePass();

    Options options_;
    std::unique_ptr<UdpServer> server_;
    FrameLink link_;
    sockaddr_in handledPeer_{};
    std::vector<uint8_t> answer_;
    std::mutex wifiSendMutex_;
    std::condition_variable wifiSendReady_;
    std::deque<UdpDatagram> wifiSend_;
    std::atomic<bool> stopping_{false};
    std::vector<pthread_t> threads_;
};
