/*
 * Fetches a simulated board's canvas picture through a file handshake in the board's folder. A
 * request file holding a token is written, and the tool polls until the board removes it. It then
 * reads either the board's error file or its PNG, and copies the PNG to the caller's path. Files
 * are written under a temporary name and then renamed. On timeout the request is withdrawn only if
 * it still holds this call's token.
 */
#include "tools/kelctl/canvas_request.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace kelctl {

namespace {

// Returns false only when the file cannot be opened. An empty file gives true with an empty `out`,
// which the caller checks for the picture.
bool readAll(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

// Temporary file beside the target, then rename: a reader sees the old file
// or the whole new one.
bool writeAtomically(const std::string& path, const std::string& bytes) {
    // The process id in the temporary name keeps two tools that write the same target from sharing
    // one temporary file.
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
            // The partial temporary file is removed, so a failed write leaves the old target as it
            // was.
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

Status requestCanvas(const std::string& simDir, const std::string& outPath, int timeoutMs,
                     std::string& error) {
    struct stat st;
    if (::stat(simDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = simDir + " is not a folder (give the simulated board's folder, <root>/sim)";
        return Status::Usage;
    }
    const std::string request = simDir + "/canvas.request";
    const std::string picture = simDir + "/canvas.png";
    const std::string failure = simDir + "/canvas.error";
    const auto start = std::chrono::steady_clock::now();
    // The process id plus steady-clock ticks make the token differ between tools running at once
    // and between successive calls of one tool; the timeout path relies on this.
    const std::string token =
        std::to_string(::getpid()) + " " + std::to_string(start.time_since_epoch().count()) + "\n";
    if (!writeAtomically(request, token)) {
        error = "cannot write " + request;
        return Status::ConnectionFailed;
    }
    // The board removes the request once its answer is in place.
    const auto deadline = start + std::chrono::milliseconds(timeoutMs);
    // Checked every 20 ms, so a 2000 ms timeout allows about 100 checks before giving up.
    while (exists(request)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            std::string still;
            // Removed only while it still holds this call's token. If another tool has replaced it
            // meanwhile, that tool's request stays for the board to answer.
            if (readAll(request, still) && still == token) std::remove(request.c_str());
            error = "no answer from a simulated board in " + simDir + " within " +
                    std::to_string(timeoutMs) +
                    " ms (is the application running with --board sim on this root?)";
            return Status::TimedOut;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string reason;
    // The error file is checked before the picture: while it exists the result is Refused, even if
    // a canvas.png is present. Trailing newlines are stripped so the reason fits on one line.
    if (readAll(failure, reason)) {
        while (!reason.empty() && reason.back() == '\n') reason.pop_back();
        error = "the simulated board could not write its canvas picture: " + reason;
        return Status::Refused;
    }
    std::string png;
    if (!readAll(picture, png) || png.empty()) {
        error = "the simulated board answered but " + picture + " is missing";
        return Status::Refused;
    }
    if (!writeAtomically(outPath, png)) {
        error = "cannot write " + outPath;
        return Status::ConnectionFailed;
    }
    return Status::Ok;
}

}  // namespace kelctl
