/*
 * Wraps a Linux tty device node as a SerialPort. openDevice opens the path raw and non-blocking.
 * Each setter reads the current termios settings, changes only its own flags and writes them back
 * at once. toSpeed turns a bit rate into a termios speed constant from a fixed table, so setSpeed
 * refuses any rate that is not listed. openLinuxSerial only builds the object: nothing is opened
 * until openDevice (or SerialPort::open) runs, and after close every call works on descriptor -1
 * and fails in the system call.
 */
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "hal/linux/linux_board.h"

namespace hal {
namespace {

// Linear search of the table. A rate that is not listed, e.g. 14400, leaves `speed` untouched and
// returns false.
bool toSpeed(int baud, speed_t& speed) {
    struct Rate {
        int baud;
        speed_t speed;
    };
    static const Rate rates[] = {{300, B300},       {1200, B1200},     {2400, B2400},
                                 {4800, B4800},     {9600, B9600},     {19200, B19200},
                                 {38400, B38400},   {57600, B57600},   {115200, B115200},
                                 {230400, B230400}, {460800, B460800}, {921600, B921600}};
    for (const Rate& r : rates) {
        if (r.baud == baud) {
            speed = r.speed;
            return true;
        }
    }
    return false;
}

class LinuxSerial : public SerialPort {
public:
    explicit LinuxSerial(std::string path) : path_(std::move(path)) {}
    ~LinuxSerial() override { close(); }
    bool openDevice() override {
        // Closing first means a second open does not leak the previous descriptor.
        close();
        // O_NOCTTY keeps the line from becoming the process's controlling terminal. O_NONBLOCK
        // makes read return at once, so callers wait with poll on fd().
        fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return false;
        termios tio{};
        // Raw mode drops line editing, echo and character translation. CLOCAL ignores the
        // modem-status lines and CREAD enables the receiver. If the attributes cannot be read the
        // descriptor is still kept and true returned, and the tcsetattr result is not checked.
        if (::tcgetattr(fd_, &tio) == 0) {
            ::cfmakeraw(&tio);
            tio.c_cflag |= CLOCAL | CREAD;
            ::tcsetattr(fd_, TCSANOW, &tio);
        }
        return true;
    }
    void close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd() const override { return fd_; }
    std::string path() const override { return path_; }
    ssize_t read(void* data, size_t length) override { return ::read(fd_, data, length); }
    ssize_t write(const void* data, size_t length) override { return ::write(fd_, data, length); }
    bool setSpeed(int baud) override {
        speed_t speed;
        termios tio{};
        // The rate is checked before the device, so an unknown rate fails without touching the
        // line.
        if (!toSpeed(baud, speed) || ::tcgetattr(fd_, &tio) != 0) return false;
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
        ::tcflush(fd_, TCIOFLUSH);
        // The flush discards bytes queued in both directions at the old speed before the new speed
        // takes effect.
        return ::tcsetattr(fd_, TCSANOW, &tio) == 0;
    }
    bool setFormat(int dataBits, int stopBits, char parity) override {
        termios tio{};
        if (::tcgetattr(fd_, &tio) != 0) return false;
        // Every format bit is cleared first, so one call replaces the previous data bits, parity
        // and stop bits completely. INPCK (input parity checking) is turned back on only for even
        // and odd parity.
        tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CMSPAR);
        tio.c_iflag &= ~INPCK;
        if (dataBits == 7)
            tio.c_cflag |= CS7;
        else if (dataBits == 8)
            tio.c_cflag |= CS8;
        else
            return false;
        switch (parity) {
            case 'n':
            case 'N':
                break;
            case 'e':
            case 'E':
                tio.c_cflag |= PARENB;
                tio.c_iflag |= INPCK;
                break;
            case 'o':
            case 'O':
                tio.c_cflag |= PARENB | PARODD;
                tio.c_iflag |= INPCK;
                break;
            // Space parity leaves INPCK off, so received parity bits are not checked.
            case 's':
            case 'S':
                tio.c_cflag |= PARENB | CMSPAR;  // stick parity, always 0
                break;
            default:
                return false;
        }
        // An unsupported stop count returns false before tcsetattr, so the line keeps its previous
        // format.
        if (stopBits == 2)
            tio.c_cflag |= CSTOPB;
        else if (stopBits != 1)
            return false;
        return ::tcsetattr(fd_, TCSANOW, &tio) == 0;
    }
    bool setRts(bool high) override {
        // TIOCMBIS sets and TIOCMBIC clears only the bits in the mask, so the other modem lines
        // stay as they are.
        int bits = TIOCM_RTS;
        return ::ioctl(fd_, high ? TIOCMBIS : TIOCMBIC, &bits) == 0;
    }
    bool drain() override { return ::tcdrain(fd_) == 0; }

private:
    std::string path_;
    // -1 marks the closed state that close() sets and fd() reports.
    int fd_ = -1;
};

}  // namespace

std::unique_ptr<SerialPort> openLinuxSerial(const std::string& path) {
    return std::make_unique<LinuxSerial>(path);
}

}  // namespace hal
