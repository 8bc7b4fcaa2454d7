/*
 * Answers requests for a canvas picture made through files in a state directory. A background
 * thread serves once at start, then again each time the request file's watch fires. Each pass
 * calls the writer to produce the picture, records or removes the error file, and deletes the
 * request only if it is unchanged. The destructor stops the watch so the thread's wait ends and it
 * can be joined.
 */
#include "hal/sim/canvas_request.h"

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
    : dir_(std::move(stateDir)), write_(std::move(write)), events_(dir_, kPollMs) {
    // The thread starts last, once dir_, write_ and events_ are initialised.
    thread_ = std::thread([this] { run(); });
}

CanvasRequestWatcher::~CanvasRequestWatcher() {
    // Stopping the watch first makes wait return false, so the join can finish.
    events_.stop();
    if (thread_.joinable()) thread_.join();
}

int CanvasRequestWatcher::answered() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return answered_;
}

void CanvasRequestWatcher::run() {
    serve();  // a request left before the watch began
    while (events_.wait(kRequestFile)) serve();
}

void CanvasRequestWatcher::serve() {
    const std::string request = dir_ + "/" + kRequestFile;
    std::string token;
    if (!readAll(request, token)) return;
    const std::string errorFile = dir_ + "/" + kErrorFile;
    std::string error;
    // Success removes an error file left by an earlier failure.
    if (write_(dir_ + "/" + kPictureFile, error)) {
        ::unlink(errorFile.c_str());
    } else {
        std::fprintf(stderr, "simulated board: canvas picture not written: %s\n", error.c_str());
        // The message goes to a temporary file that is renamed into place, so readers never see a
        // half-written error.
        const std::string temporary = errorFile + ".tmp";
        std::ofstream(temporary, std::ios::trunc) << error << "\n";
        std::rename(temporary.c_str(), errorFile.c_str());
    }
    // A request written again while this one was served stays for the next pass.
    std::string now;
    if (readAll(request, now) && now == token) ::unlink(request.c_str());
    // Failed passes are counted too.
    std::lock_guard<std::mutex> lock(mutex_);
    ++answered_;
}

}  // namespace hal::sim
