#pragma once
// Lets a simulated-board thread sleep until a file of one folder is written
// or moved in, instead of looking every few milliseconds. Where the kernel's
// folder events cannot be had, the wait ends after `fallbackMs` instead.
#include <atomic>
#include <string>

namespace hal::sim {

class FolderEvents {
public:
    FolderEvents(const std::string& dir, int fallbackMs);
    ~FolderEvents();
    FolderEvents(const FolderEvents&) = delete;
    FolderEvents& operator=(const FolderEvents&) = delete;

    // Waits until `file` of the folder is written or moved in (true), the
    // fallback period passed (true), or stop() was called (false).
    bool wait(const std::string& file);
    // Ends every wait, now and later; callable from any thread.
    void stop();
    bool stopped() const { return stopping_; }

private:
    bool takeEvent(const std::string& file);
    int events_ = -1;
    int stopFd_ = -1;
    int fallbackMs_;
    std::atomic<bool> stopping_{false};
};

}  // namespace hal::sim
