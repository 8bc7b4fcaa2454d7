#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "hal/linux/linux_board.h"

namespace hal {
namespace {

speed_t toSpeed(int baud) {
    switch (baud) {
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 230400:
            return B230400;
        case 460800:
            return B460800;
        case 921600:
            return B921600;
        default:
            return B115200;
    }
}

class LinuxSerial : public SerialPort {
public:
    explicit LinuxSerial(std::string path) : path_(std::move(path)) {}
    ~LinuxSerial() override { close(); }
    bool open(int baud) override {
        close();
        fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return false;
        termios tio{};
        if (::tcgetattr(fd_, &tio) == 0) {
            ::cfmakeraw(&tio);
            tio.c_cflag |= CLOCAL | CREAD;
            ::cfsetispeed(&tio, toSpeed(baud));
            ::cfsetospeed(&tio, toSpeed(baud));
            ::tcsetattr(fd_, TCSANOW, &tio);
        }
        return true;
    }
    void close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd() const override { return fd_; }
    ssize_t read(void* data, size_t length) override { return ::read(fd_, data, length); }
    ssize_t write(const void* data, size_t length) override { return ::write(fd_, data, length); }

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace

std::unique_ptr<SerialPort> openLinuxSerial(const std::string& path) {
    return std::make_unique<LinuxSerial>(path);
}

}  // namespace hal
