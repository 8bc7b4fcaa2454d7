/*
 * Turns a named pipe into a stream of text lines handed to a callback. The constructor makes or
 * adopts the FIFO, opens a non-blocking reader and a writer of its own, and starts a thread that
 * polls the reader together with an eventfd used only to stop it. Bytes gather in line_ until a
 * newline; finishLine trims them, drops overlong lines with a console note and passes the rest to
 * take_, on that thread. The destructor signals the eventfd, joins the thread, then closes the
 * descriptors.
 */
#include "hal/sim/line_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace hal::sim {
namespace {

// Blanks are space, tab and carriage return; an all-blank line gives the empty string, e.g. "
// ok\r" gives "ok".
std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// O_NOFOLLOW refuses a symbolic link at the path, and the fstat check closes anything that is not
// a FIFO, so a regular file is never read; failure gives -1.
int openPipeEnd(const std::string& path, int mode) {
    const int fd = ::open(path.c_str(), mode | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    struct stat st;
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

LinePipe::LinePipe(std::string path, Take take) : path_(std::move(path)), take_(std::move(take)) {
    // EEXIST is accepted so an existing pipe is reused; whether that name really is a FIFO is
    // checked when it is opened.
    if (::mkfifo(path_.c_str(), 0600) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "simulated board: cannot make the pipe %s: %s\n", path_.c_str(),
                     std::strerror(errno));
        return;
    }
    // Opening the reader first lets the writer end open without blocking.
    reader_ = openPipeEnd(path_, O_RDONLY);
    writer_ = reader_ >= 0 ? openPipeEnd(path_, O_WRONLY) : -1;
    stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (reader_ < 0 || writer_ < 0 || stopFd_ < 0) {
        std::fprintf(stderr,
                     "simulated board: %s is not a named pipe it can read; nothing is taken "
                     "from it\n",
                     path_.c_str());
        // On any failure all three descriptors are closed and set to -1, so open() reports false,
        // no thread runs and the destructor has nothing to signal.
        for (int* fd : {&reader_, &writer_, &stopFd_}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
        return;
    }
    thread_ = std::thread([this] { run(); });
}

// The stop event wakes poll; joining before closing means the thread never polls or reads a closed
// descriptor.
LinePipe::~LinePipe() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        // Cannot fail short of a full counter, which one write never reaches.
        [[maybe_unused]] ssize_t n = ::write(stopFd_, &one, sizeof one);
        thread_.join();
    }
    for (int fd : {reader_, writer_, stopFd_})
        if (fd >= 0) ::close(fd);
}

// Only bytes below 0x20 and DEL are replaced; bytes from 0x80 up stay, e.g. "a\tb" becomes "a?b".
std::string LinePipe::printable(std::string line) {
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return line;
}

void LinePipe::run() {
    char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{stopFd_, POLLIN, 0}, {reader_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;  // a signal
        // A hang-up alone on the reader does not end the loop; only the stop event or an error or
        // invalid descriptor does.
        if (fds[0].revents || (fds[1].revents & (POLLERR | POLLNVAL))) return;
        ssize_t n;
        // The reader is non-blocking, so once drained read fails and the loop goes back to poll.
        while ((n = ::read(reader_, buffer, sizeof buffer)) > 0)
            take(buffer, static_cast<size_t>(n));
    }
}

// A partial line stays in line_ between reads, so a line split over two reads is joined; past
// kMaxLine characters the rest is ignored and the line marked overlong until its newline.
void LinePipe::take(const char* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (data[i] == '\n') {
            finishLine();
        } else if (line_.size() < kMaxLine) {
            line_ += data[i];
        } else {
            overlong_ = true;
        }
    }
}

// State is reset before take_ runs, so the next line starts empty; a 70-character line is reported
// and dropped whole.
void LinePipe::finishLine() {
    const std::string line = trimmed(line_);
    const bool overlong = overlong_;
    line_.clear();
    overlong_ = false;
    if (overlong) {
        std::fprintf(stderr, "simulated board: %s: a line longer than %zu characters skipped\n",
                     path_.c_str(), kMaxLine);
        return;
    }
    if (!line.empty()) take_(line);
}

}  // namespace hal::sim
