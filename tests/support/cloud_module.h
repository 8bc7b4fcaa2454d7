/*
 * CloudModule opens the peer end of a pseudo-terminal in raw, non-blocking mode, writes 0xC4
 * requests encoded with kelctl, and reads answers through a FrameCutter. Bytes left over from one
 * read stay in pending_, so a frame that arrives with the end of the previous one is not lost.
 * open must succeed before command, quiet or writeRaw is used. When nothing decodes, a Reply keeps
 * its defaults.
 */
#pragma once
// A stand-in for the 4G module: it speaks from the far end of the board's
// pseudo-terminal, sending the cloud service's commands (0xC4) as the module
// would and reading the answers.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kelctl/client.h"
#include "transport/frame_cutter.h"

namespace cloudtest {

// Received stays false, and status and selector stay 0xFF, when the answer is missing, fails to
// decode or is too short to hold them.
struct Reply {
    bool received = false;
    uint8_t status = 0xFF;
    uint8_t selector = 0xFF;
    std::string text;  // the reply line(s), up to the closing NUL
};

class CloudModule {
public:
    CloudModule() = default;
    ~CloudModule() {
        if (fd_ >= 0) ::close(fd_);
    }
    CloudModule(const CloudModule&) = delete;
    CloudModule& operator=(const CloudModule&) = delete;

    bool open(const std::string& peerPath) {
        // O_NONBLOCK keeps a read after poll from blocking, and O_NOCTTY keeps the terminal from
        // becoming this process's controlling terminal.
        fd_ = ::open(peerPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0) return false;
        termios tio{};
        ::tcgetattr(fd_, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd_, TCSANOW, &tio);
        return true;
    }

    // Wire bytes of a cloud command: selector, text, then binary data.
    static std::vector<uint8_t> frame(uint8_t selector, const std::string& text,
                                      const std::vector<uint8_t>& data = {}) {
        // The payload is first filled with the selector, then the text and data overwrite it from
        // byte 1 onward. For example, selector 5, text "ab" and data {1} give {5, 'a', 'b', 1}.
        std::vector<uint8_t> payload(1 + text.size() + data.size(), selector);
        std::copy(text.begin(), text.end(), payload.begin() + 1);
        std::copy(data.begin(), data.end(), payload.begin() + 1 + long(text.size()));
        return kelctl::encodeRequest(
            kelctl::makeBody(kelctl::kLocalAddress, kelctl::kPcAddress, 0xC4, payload));
    }

    Reply command(uint8_t selector, const std::string& text, const std::vector<uint8_t>& data = {},
                  int timeoutMs = 3000) {
        std::vector<uint8_t> wire = frame(selector, text, data);
        Reply reply;
        // A failed or short write returns the default Reply without waiting.
        if (::write(fd_, wire.data(), wire.size()) != ssize_t(wire.size())) return reply;
        std::vector<uint8_t> answerWire;
        kelctl::Answer a;
        if (!readFrame(answerWire, timeoutMs) ||
            kelctl::decodeAnswer(answerWire, a) != kelctl::Status::Ok)
            return reply;
        reply.received = true;
        // The answer body carries the status at byte 10 and the selector at byte 11, and the text
        // runs from byte 12 to the first NUL or the end.
        if (a.body.size() > 10) reply.status = a.body[10];
        if (a.body.size() > 11) reply.selector = a.body[11];
        for (size_t i = 12; i < a.body.size() && a.body[i] != 0; ++i) reply.text += char(a.body[i]);
        return reply;
    }

    // Whether anything arrives within `timeoutMs` (a command the link leaves unanswered).
    bool quiet(int timeoutMs) {
        std::vector<uint8_t> wire;
        return !readFrame(wire, timeoutMs);
    }
    void writeRaw(const std::vector<uint8_t>& wire) {
        if (::write(fd_, wire.data(), wire.size()) < 0) return;
    }

private:
    // Buffered bytes are fed to the cutter first, and each feed removes what it used. A complete
    // frame returns true and keeps the rest for the next call. Otherwise the function polls for
    // more input.
    bool readFrame(std::vector<uint8_t>& frame, int timeoutMs) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            while (!pending_.empty()) {
                bool complete = false;
                size_t used = cutter_.feed(pending_.data(), pending_.size(), frame, complete);
                pending_.erase(pending_.begin(), pending_.begin() + long(used));
                if (complete) return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            // The remaining time is recomputed on every pass, so several partial reads together
            // still wait no longer than timeoutMs, and a poll timeout or error returns false.
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) return false;
            uint8_t buffer[4096];
            ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0) pending_.insert(pending_.end(), buffer, buffer + n);
        }
    }

    int fd_ = -1;
    FrameCutter cutter_;
    std::vector<uint8_t> pending_;
};

}  // namespace cloudtest
