#include "hal/sim/canvas_request.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace hal::sim {

namespace {

bool readAll(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

}  // namespace

CanvasRequestWatcher::CanvasRequestWatcher(std::string stateDir, Writer write)
    : dir_(std::move(stateDir)), write_(std::move(write)), stopFd_(::eventfd(0, EFD_CLOEXEC)) {
    thread_ = std::thread([this] { run(); });
}

CanvasRequestWatcher::~CanvasRequestWatcher() {
    stopping_ = true;
    if (stopFd_ >= 0) {
        const uint64_t one = 1;
        // Cannot fail short of a full counter; the flag stops the thread anyway.
        [[maybe_unused]] ssize_t n = ::write(stopFd_, &one, sizeof one);
    }
    if (thread_.joinable()) thread_.join();
    if (stopFd_ >= 0) ::close(stopFd_);
}

int CanvasRequestWatcher::answered() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return answered_;
}

void CanvasRequestWatcher::run() {
    // The folder's events wake the thread when a request is written; where
    // they cannot be had, it looks every kPollMs.
    int events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (events >= 0 &&
        ::inotify_add_watch(events, dir_.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        ::close(events);
        events = -1;
    }
    serve();  // a request left before the watch began
    const int timeout = events >= 0 && stopFd_ >= 0 ? -1 : kPollMs;
    while (!stopping_) {
        pollfd fds[2] = {{stopFd_, POLLIN, 0}, {events, POLLIN, 0}};
        int ready = ::poll(fds, 2, timeout);
        if (stopping_) break;
        if (ready < 0) continue;  // a signal
        if (events < 0 || takeRequestEvent(events)) serve();
    }
    if (events >= 0) ::close(events);
}

// Drains the folder's events; true when one of them names the request file.
bool CanvasRequestWatcher::takeRequestEvent(int events) {
    alignas(inotify_event) char buffer[4096];
    bool request = false;
    for (;;) {
        ssize_t n = ::read(events, buffer, sizeof buffer);
        if (n <= 0) return request;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            if (e->len && std::strcmp(e->name, kRequestFile) == 0) request = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
}

void CanvasRequestWatcher::serve() {
    const std::string request = dir_ + "/" + kRequestFile;
    std::string token;
    if (!readAll(request, token)) return;
    const std::string errorFile = dir_ + "/" + kErrorFile;
    std::string error;
    if (write_(dir_ + "/" + kPictureFile, error)) {
        ::unlink(errorFile.c_str());
    } else {
        std::fprintf(stderr, "simulated board: canvas picture not written: %s\n", error.c_str());
        const std::string temporary = errorFile + ".tmp";
        std::ofstream(temporary, std::ios::trunc) << error << "\n";
        std::rename(temporary.c_str(), errorFile.c_str());
    }
    // A request written again while this one was served stays for the next pass.
    std::string now;
    if (readAll(request, now) && now == token) ::unlink(request.c_str());
    std::lock_guard<std::mutex> lock(mutex_);
    ++answered_;
}

}  // namespace hal::sim
