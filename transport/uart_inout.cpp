/*
 * Runs the serial control link on a thread of its own: each pass reads the port into block_, cuts
 * the bytes into frames with one FrameCutter, queues them in frames_ and serves at most one
 * through the FrameLink, then checks whether a card's answer has arrived. Answers go back out over
 * the same port. Only that thread touches frames_, cutter_ and link_; other threads reach it only
 * through stop() and the wake callback that ends its wait. initialize() opens the port before it
 * starts the thread, and stop() joins the thread before it closes the port.
 */
#include "transport/uart_inout.h"

#include <QString>

#include "core/global.h"
#include "core/log_msg.h"

namespace {

// A line that reports errors (unplugged adapter) is looked at again only after this.
constexpr int kFailedLineWaitMs = 200;

FrameLink::Config serialLinkConfig(const Qz_uart_inout::Options& options) {
    FrameLink::Config config;
    config.passNumber = options.passNumber;
    config.dispatchLink = options.dispatchLink;
    config.answerEmpty = false;  // a command without an answer leaves the line quiet
    config.waitLimit = options.passThroughWait;
    return config;
}

}  // namespace

Qz_uart_inout::Options Qz_uart_inout::Options::fromGlobals() {
    Options options;
    options.speed = g_BPS;
    int32_t kib = g_dataLen;
    // g_dataLen is taken as KiB and accepted only from 1 to 1024; anything else gives 32. For
    // example, 64 gives 64 * 1024 + 28 = 65564 bytes per read.
    options.readBlock = static_cast<size_t>(kib > 0 && kib <= 1024 ? kib : 32) * 1024 + 28;
    return options;
}

Qz_uart_inout::Qz_uart_inout(const Options& options, PassThroughPort& port)
    : options_(options),
      link_(serialLinkConfig(options), port, [this] { serial_.wake(); }),
      block_(options.readBlock) {}

Qz_uart_inout::~Qz_uart_inout() { stop(); }

int Qz_uart_inout::initialize() {
    fd_ = serial_.serial_init(options_.portNumber, options_.speed);
    if (fd_ < 0) return 255;
    // The thread starts only once fd_ is valid, so run() never reads an unopened port.
    if (::pthread_create(&thread_, nullptr, &Qz_uart_inout::receive_thread, this) != 0) {
        debugPrint("create uart receive_thread failed\n");
        writeLogMsg(1, "create uart receive_thread failed");
        return 255;
    }
    // running_ is set only after the thread exists, so stop() joins only a thread that was
    // started.
    running_ = true;
    return 0;
}

void Qz_uart_inout::stop() {
    if (running_) {
        stopping_ = true;
        // The wake ends a wait of -1, which would otherwise keep the thread asleep and the join
        // from returning.
        serial_.wake();
        ::pthread_join(thread_, nullptr);
        running_ = false;
    }
    // The port is closed only after the join, so the thread never reads a closed descriptor.
    if (fd_ >= 0) serial_.close(fd_);
    fd_ = -1;
}

void* Qz_uart_inout::receive_thread(void* arg) {
    auto* uart = static_cast<Qz_uart_inout*>(arg);
    if (uart) uart->run();
    return nullptr;
}

void Qz_uart_inout::run() {
    bool lineFailed = false;
    while (!stopping_) {
        // Queued frames are served without sleeping; while a card's answer is
        // awaited the wait is short, to poll for it; otherwise the thread
        // sleeps until bytes arrive or it is woken.
        bool idle = link_.state() == FrameLink::State::Idle;
        bool work = idle && !frames_.empty();
        bool room = frames_.size() < options_.maxQueuedFrames;
        // For example, idle with 3 frames queued gives 0; waiting on a card gives pollMs; a full
        // queue or a failed line gives 200 ms; otherwise -1 sleeps until bytes arrive or a wake.
        int wait = work                  ? 0
                   : !idle               ? options_.pollMs
                   : !room || lineFailed ? kFailedLineWaitMs
                                         : -1;
        ssize_t n =
            serial_.recv_uart_data(fd_, block_.data(), block_.size(), wait, room && !lineFailed);
        // A negative count slows the next pass to kFailedLineWaitMs and passes false as the last
        // argument; the next read that does not fail clears it.
        lineFailed = n < 0;
        if (n > 0) cut(block_.data(), static_cast<size_t>(n));
        servePass();
    }
}

void Qz_uart_inout::cut(const uint8_t* data, size_t length) {
    std::vector<uint8_t> frame;
    size_t used = 0;
    while (used < length) {
        bool complete = false;
        // feed() may stop at a frame's end, so the loop calls it again on the remaining bytes
        // until all are used.
        used += cutter_.feed(data + used, length - used, frame, complete);
        if (!complete) continue;
        if (frames_.size() < options_.maxQueuedFrames)
            frames_.push_back(std::move(frame));
        else
            debugPrint("serial link: frame queue full, frame dropped\n");
        // The moved-from vector is reset so the next frame starts empty.
        frame = std::vector<uint8_t>();
    }
}

void Qz_uart_inout::servePass() {
    // At most one queued frame is served per pass. If handle() leaves the link Waiting, the check
    // below polls for the card's answer in the same pass.
    if (link_.state() == FrameLink::State::Idle && !frames_.empty()) {
        std::vector<uint8_t> frame = std::move(frames_.front());
        frames_.pop_front();
        if (link_.handle(frame.data(), frame.size(), answer_) == FrameLink::Outcome::Answered)
            send(answer_);
    }
    if (link_.state() == FrameLink::State::Waiting &&
        link_.pollWait(answer_) == FrameLink::WaitResult::Answered)
        send(answer_);
}

void Qz_uart_inout::send(const std::vector<uint8_t>& wire) {
    serial_.uart_send(fd_, wire.data(), wire.size());
    // Each answer sent sets pc_cmd_valid and stamps the current tick count in pc_cmd_time.
    pc_cmd_valid = 1;
    pc_cmd_time = G_timeTicks.load();
}
