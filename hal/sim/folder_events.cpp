/*
 * Puts a folder-watching thread to sleep on poll() over two descriptors: an eventfd that stop()
 * writes to, and an inotify watch on the folder for files closed after writing or moved in. wait()
 * returns when an event names the wanted file, when the fallback timeout runs out, or false once
 * stop() has set the flag. If either descriptor could not be made, wait() falls back to a timed
 * poll, so the caller simply looks again every `fallbackMs`.
 */
#include "hal/sim/folder_events.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

namespace hal::sim {

FolderEvents::FolderEvents(const std::string& dir, int fallbackMs)
    : stopFd_(::eventfd(0, EFD_CLOEXEC)), fallbackMs_(fallbackMs) {
    events_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // A folder that cannot be watched leaves events_ at -1, which is how wait() knows to use the
    // fallback timeout.
    if (events_ >= 0 &&
        ::inotify_add_watch(events_, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        ::close(events_);
        events_ = -1;
    }
}

FolderEvents::~FolderEvents() {
    if (events_ >= 0) ::close(events_);
    if (stopFd_ >= 0) ::close(stopFd_);
}

void FolderEvents::stop() {
    // The flag is set before the eventfd is written, so a waiter woken by the write already sees
    // it and returns false.
    stopping_ = true;
    if (stopFd_ >= 0) {
        const uint64_t one = 1;
        // Cannot fail short of a full counter; the flag ends the waits anyway.
        [[maybe_unused]] ssize_t n = ::write(stopFd_, &one, sizeof one);
    }
}

bool FolderEvents::wait(const std::string& file) {
    // Only when both descriptors exist can the wait block forever; otherwise poll skips the
    // negative descriptor and times out after fallbackMs_.
    const int timeout = events_ >= 0 && stopFd_ >= 0 ? -1 : fallbackMs_;
    while (!stopping_) {
        pollfd fds[2] = {{stopFd_, POLLIN, 0}, {events_, POLLIN, 0}};
        int ready = ::poll(fds, 2, timeout);
        if (stopping_) break;
        if (ready == 0) return true;  // the fallback period
        if (ready < 0) continue;      // a signal
        // Events for other files just loop back into poll.
        if (takeEvent(file)) return true;
    }
    return false;
}

// Drains the folder's events; true when one of them names `file`.
bool FolderEvents::takeEvent(const std::string& file) {
    alignas(inotify_event) char buffer[4096];
    bool named = false;
    for (;;) {
        // The descriptor is non-blocking, so the loop reads until the queue is empty and later
        // polls do not wake on events already seen.
        ssize_t n = ::read(events_, buffer, sizeof buffer);
        if (n <= 0) return named;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            if (e->len && file == e->name) named = true;
            // Each record is the fixed header followed by `len` name bytes; a zero `len` is an
            // event on the folder itself.
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
}

}  // namespace hal::sim
