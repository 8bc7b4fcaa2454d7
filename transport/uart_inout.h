#pragma once
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "protocol/frame_link.h"
#include "transport/frame_cutter.h"
#include "transport/serial_modules.h"

// The serial control link: a half-duplex line on the board's serial port,
// whose thread cuts frames from the byte stream and serves them one at a
// time through a FrameLink; answers go out with RTS low.
class Qz_uart_inout {
public:
    struct Options {
        int portNumber = 2;
        int speed = 115200;
        size_t readBlock = 32 * 1024 + 28;
        int pollMs = 10;  // how often a waited-for card answer is looked for
        std::chrono::milliseconds passThroughWait{3000};
        size_t maxQueuedFrames = 64;  // beyond it the line is not read until frames are served
        uint8_t passNumber = 1;       // names the link to the sending card's answers
        int dispatchLink = Link::kControl;  // link code for the dispatcher
        // g_BPS and g_dataLen.
        static Options fromGlobals();
    };

    // The process's link, on the sending card's pass-through, created on first use.
    static Qz_uart_inout* pInstance();
    static Qz_uart_inout* p_uart_inout;

    Qz_uart_inout(const Options& options, PassThroughPort& port);
    ~Qz_uart_inout();
    Qz_uart_inout(const Qz_uart_inout&) = delete;
    Qz_uart_inout& operator=(const Qz_uart_inout&) = delete;

    // Opens the port and starts the thread; 255 when the port cannot be
    // opened (the link stays inactive) or the thread cannot start.
    int initialize();
    // Ends the thread and closes the port. The device never does; tests do.
    void stop();
    static void* receive_thread(void* arg);

    bool active() const { return running_; }
    std::string devicePath() const { return serial_.devicePath(fd_); }

private:
    void run();
    void cut(const uint8_t* data, size_t length);
    void servePass();
    void send(const std::vector<uint8_t>& wire);

    Options options_;
    serial_modules serial_;
    int fd_ = -1;
    FrameCutter cutter_;
    std::deque<std::vector<uint8_t>> frames_;
    FrameLink link_;
    std::vector<uint8_t> block_;
    std::vector<uint8_t> answer_;
    std::atomic<bool> stopping_{false};
    pthread_t thread_{};
    bool running_ = false;
};
