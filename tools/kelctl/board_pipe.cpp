/*
 * Writes text lines into the named pipe that a simulated board reads, after checking that the
 * folder exists and that the pipe's place holds a FIFO rather than a link or a plain file. The
 * pipe is opened non-blocking, so a pipe with no reader fails at once with ENXIO instead of
 * hanging. The writes then loop until every byte is out, waiting with poll for room up to one
 * deadline for the whole text. A scoped guard holds SIGPIPE while the writes run, so a reader that
 * leaves shows up as an EPIPE error and a status instead of ending the process.
 */
#include "tools/kelctl/board_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

namespace kelctl {

namespace {

// A board that goes away while we write must not kill the tool with
// SIGPIPE: the signal is held for this thread and a pending one taken back.
class NoBrokenPipeSignal {
public:
    // Notes whether SIGPIPE was already pending before blocking it, so that the destructor
    // discards only the signals raised while the guard lives.
    NoBrokenPipeSignal() {
        sigemptyset(&pipeSignal_);
        sigaddset(&pipeSignal_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        alreadyPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeSignal_, &previous_);
    }
    ~NoBrokenPipeSignal() {
        if (!alreadyPending_) {
            const timespec none{0, 0};
            // A zero timeout turns sigtimedwait into a poll: it takes pending SIGPIPEs one at a
            // time and returns -1 once none is left, which ends the loop.
            while (sigtimedwait(&pipeSignal_, nullptr, &none) == SIGPIPE) {
            }
        }
        // The old mask is restored only after draining, so a SIGPIPE raised by our writes cannot
        // be delivered when it is unblocked.
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

private:
    sigset_t pipeSignal_;
    sigset_t previous_;
    bool alreadyPending_ = false;
};

}  // namespace

Status writeBoardPipe(const std::string& simDir, const BoardPipe& pipe, const std::string& lines,
                      int timeoutMs, std::string& error) {
    struct stat st;
    if (::stat(simDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = simDir + " is not a folder (give the simulated board's folder, <root>/sim)";
        return Status::Usage;
    }
    const std::string path = simDir + "/" + pipe.file;
    // lstat rather than stat, so a symbolic link in the pipe's place is seen as a link and
    // rejected below instead of being followed.
    if (::lstat(path.c_str(), &st) != 0) {
        error = path + " is missing: " + pipe.missing;
        return Status::ConnectionRefused;
    }
    if (!S_ISFIFO(st.st_mode)) {
        error = path + " is not the board's pipe (not a named pipe)";
        return Status::Usage;
    }
    // O_NONBLOCK makes open fail with ENXIO when no process has the FIFO open for reading, instead
    // of blocking until one does. O_NOFOLLOW also refuses a link swapped in after the lstat check.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        error = errno == ENXIO ? "no simulated board reads " + path +
                                     " (is the application running with --board sim on this root?)"
                               : "cannot open " + path + ": " + std::strerror(errno);
        return errno == ENXIO ? Status::ConnectionRefused : Status::ConnectionFailed;
    }
    NoBrokenPipeSignal guard;
    // One deadline covers the whole text, not each write: with timeoutMs 2000, all the waits for
    // room together stop after 2000 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    Status status = Status::Ok;
    for (size_t at = 0; at < lines.size();) {
        const ssize_t n = ::write(fd, lines.data() + at, lines.size() - at);
        if (n > 0) {
            at += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            // The board reads as soon as it can: wait for room, not longer than asked.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd room{fd, POLLOUT, 0};
            // Once the deadline has passed (left <= 0), a failed poll, or a poll that returns at
            // or after the deadline, all end in TimedOut. Otherwise the write is retried.
            if (left.count() > 0 && ::poll(&room, 1, static_cast<int>(left.count())) >= 0 &&
                std::chrono::steady_clock::now() < deadline)
                continue;
            error = std::string("the simulated board did not take the ") + pipe.what + " from " +
                    path + " within " + std::to_string(timeoutMs) + " ms";
            status = Status::TimedOut;
            break;
        }
        // EPIPE means every reader closed the pipe during the write. With SIGPIPE held, it arrives
        // only as this error.
        error = errno == EPIPE ? "the simulated board stopped reading " + path
                               : "cannot write " + path + ": " + std::strerror(errno);
        status = errno == EPIPE ? Status::ConnectionRefused : Status::ConnectionFailed;
        break;
    }
    ::close(fd);
    return status;
}

}  // namespace kelctl
