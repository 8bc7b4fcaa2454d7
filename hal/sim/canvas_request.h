#pragma once
// The simulated board's picture on request: a tool writes
// "<state dir>/canvas.request" and the board answers with
// "<state dir>/canvas.png" (replaced atomically), then removes the request.
// A request whose picture cannot be written is answered with
// "<state dir>/canvas.error" holding the reason.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "hal/sim/folder_events.h"

namespace hal::sim {

class CanvasRequestWatcher {
public:
    static constexpr const char* kRequestFile = "canvas.request";
    static constexpr const char* kPictureFile = "canvas.png";
    static constexpr const char* kErrorFile = "canvas.error";
    static constexpr int kPollMs = 100;  // only where folder events cannot be had

    // `write(path, error)` renders the canvas into `path`.
    using Writer = std::function<bool(const std::string& path, std::string& error)>;
    CanvasRequestWatcher(std::string stateDir, Writer write);
    ~CanvasRequestWatcher();
    // Requests answered so far.
    int answered() const;

private:
    void run();
    void serve();
    std::string dir_;
    Writer write_;
    FolderEvents events_;
    mutable std::mutex mutex_;
    int answered_ = 0;
    std::thread thread_;
};

}  // namespace hal::sim
