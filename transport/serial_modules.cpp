/*
 * Opens board serial ports and keeps each in a map keyed by its descriptor, together with its
 * speed. Receiving polls an eventfd beside the line, so wake() from another thread can end a wait
 * early. Sending is half-duplex: RTS is dropped, the driver given time to turn, the bytes written
 * against a deadline derived from the speed, then drained and RTS raised again.
 */
#include "transport/serial_modules.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QString>
#include <cerrno>
#include <chrono>
#include <thread>

#include "core/global.h"
#include "core/log_msg.h"
#include "hal/board.h"

namespace {

using Clock = std::chrono::steady_clock;

// The driver needs a moment after RTS before the first bit goes out.
constexpr std::chrono::milliseconds kTurnRound{2};

}  // namespace

// If eventfd fails, wakeFd_ is -1 and wake() does nothing; poll ignores a negative descriptor, so
// waits then end only by data or timeout.
serial_modules::serial_modules() { wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

serial_modules::~serial_modules() {
    lines_.clear();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

int serial_modules::serial_init(int port, int speed) {
    int fd = ttyS_Open(port, speed);
    if (fd < 0) {
        debugPrint("Open ttyS1 Port Faild!\n");
        writeLogMsg(1, QString("Open ttyS%1 Port Faild!").arg(port));
    }
    return fd;
}

int serial_modules::ttyS_Open(int port, int speed) {
    std::unique_ptr<hal::SerialPort> line = hal::board().openSerial(port);
    std::string name = "/dev/ttyS" + std::to_string(port);
    debugPrint("Serial Port = %s\n", name.c_str());
    if (!line || !line->openDevice()) {
        debugPrint("Can't Open Serial Port %s\n", name.c_str());
        return -1;
    }
    if (!line->isTerminal()) {
        debugPrint("This is not a tty device\n");
        return -1;
    }
    // A failed RTS setting is only logged; opening goes on.
    if (!line->setRts(true)) debugPrint("Ioctl error on setting 485 configure:\n");
    if (UartSetParity(*line, 8, 1, 'n') != 0) {
        debugPrint("UartSetParity failed!, dev :%s\n", name.c_str());
        return -1;
    }
    if (UartSetSpeed(*line, speed) != 0) {
        debugPrint("UartSetSpeed failed!, dev :%s\n", name.c_str());
        return -1;
    }
    int fd = line->fd();
    debugPrint("ttyS = %s,fd = %d\n", name.c_str(), fd);
    // Callers refer to the line by this descriptor; the speed is kept for uart_send's deadline.
    lines_[fd] = Open{std::move(line), speed};
    return fd;
}

int serial_modules::UartSetSpeed(hal::SerialPort& line, int speed) {
    // Only these speeds are accepted; 230400, say, returns -1 without touching the line.
    static const int speeds[] = {115200, 57600, 38400, 19200, 9600, 4800, 2400, 1200, 300};
    for (int s : speeds) {
        if (s != speed) continue;
        if (line.setSpeed(speed)) return 0;
        debugPrint("UartSetSpeed Error 1\n");
        return -1;
    }
    return -1;
}

int serial_modules::UartSetParity(hal::SerialPort& line, int dataBits, int stopBits, char parity) {
    if (dataBits != 7 && dataBits != 8) {
        debugPrint("Unsupported data size\n");
        return -1;
    }
    if (stopBits != 1 && stopBits != 2) {
        debugPrint("Unsupported stop bits\n");
        return -1;
    }
    return line.setFormat(dataBits, stopBits, parity) ? 0 : -1;
}

hal::SerialPort* serial_modules::line(int fd) const {
    auto it = lines_.find(fd);
    return it == lines_.end() ? nullptr : it->second.port.get();
}

std::string serial_modules::devicePath(int fd) const {
    hal::SerialPort* l = line(fd);
    return l ? l->path() : std::string();
}

void serial_modules::close(int fd) { lines_.erase(fd); }

void serial_modules::wake() {
    uint64_t one = 1;
    if (wakeFd_ >= 0) (void)!::write(wakeFd_, &one, sizeof one);
}

ssize_t serial_modules::recv_uart_data(int fd, uint8_t* data, size_t length, int timeoutMs,
                                       bool wantData) {
    hal::SerialPort* l = line(fd);
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {fd, static_cast<short>(wantData ? POLLIN : 0), 0}};
    // An unknown descriptor leaves only the wake fd polled.
    int ready = ::poll(fds, l ? 2 : 1, timeoutMs);
    // A timeout, like a poll failure, reads as nothing came.
    if (ready <= 0) return 0;
    // Reading resets the eventfd counter, so several wake() calls end one wait, and the next wait
    // is not cut short.
    if (fds[0].revents & POLLIN) {
        uint64_t count;
        (void)!::read(wakeFd_, &count, sizeof count);
    }
    // POLLHUP and POLLERR fall through to read, whose 0 or error result becomes -1.
    if (!l || !wantData || !(fds[1].revents & (POLLIN | POLLHUP | POLLERR))) return 0;
    ssize_t n = l->read(data, length);
    if (n > 0) return n;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    return -1;
}

ssize_t serial_modules::uart_send(int fd, const uint8_t* data, size_t length) {
    auto it = lines_.find(fd);
    if (it == lines_.end() || !data) return -1;
    hal::SerialPort& l = *it->second.port;
    // Twice the time the bytes need on the wire, and a second for a slow start.
    auto wire = std::chrono::milliseconds(length * 10 * 1000 * 2 / it->second.speed);
    auto deadline = Clock::now() + std::chrono::seconds(1) + wire;
    l.setRts(false);
    std::this_thread::sleep_for(kTurnRound);
    size_t sent = 0;
    while (sent < length) {
        ssize_t n = l.write(data + sent, length - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // When the line is full, wait for room only within the deadline; past it the loop stops
        // with a short count.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd p{fd, POLLOUT, 0};
            if (left.count() > 0 && ::poll(&p, 1, static_cast<int>(left.count())) > 0) continue;
        }
        debugPrint("serial send: %zu of %zu bytes written\n", sent, length);
        break;
    }
    // RTS goes high only after the drain, so the driver stays turned to send until then.
    l.drain();
    l.setRts(true);
    return static_cast<ssize_t>(sent);
}
