/*
 * Each openDevice call makes a fresh pseudo-terminal pair. The application works the non-blocking
 * master side, while the slave's path is published through peerPath and as a symlink at linkPath
 * for whatever plays the far end. Speed, format, RTS and drain calls do nothing to the line; they
 * are checked and then appended to the shared SerialLineLog. Successful writes go to the same log,
 * so it keeps the order in which the application acted.
 */
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "hal/sim/sim_devices.h"

namespace hal::sim {
namespace {

bool knownSpeed(int baud) {
    // Only these rates are accepted; 250000, for example, makes setSpeed fail.
    for (int b : {300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600})
        if (b == baud) return true;
    return false;
}

class SimSerial : public SerialPort {
public:
    SimSerial(std::string linkPath, std::string* peerPath, std::shared_ptr<SerialLineLog> log)
        : linkPath_(std::move(linkPath)), peerPath_(peerPath), log_(std::move(log)) {}
    ~SimSerial() override { close(); }
    bool openDevice() override {
        // Reopening closes the previous pair; the new slave has a new name, so the peer path and
        // the link are updated below.
        close();
        int slave = -1;
        char name[128] = {};
        // openpty writes the slave's path into name.
        if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0) return false;
        termios tio{};
        // Raw mode lets bytes cross unchanged, with no echo or line editing on the far end.
        if (::tcgetattr(slave, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(slave, TCSANOW, &tio);
        }
        // Keep the slave open so the master never sees a hang-up between peers.
        slave_ = slave;
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
        // peerPath_ is not owned; the string it points to must outlive this port.
        if (peerPath_) *peerPath_ = name;
        ::unlink(linkPath_.c_str());
        (void)!::symlink(name, linkPath_.c_str());
        return true;
    }
    void close() override {
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
        master_ = slave_ = -1;
    }
    int fd() const override { return master_; }
    std::string path() const override { return linkPath_; }
    ssize_t read(void* data, size_t length) override { return ::read(master_, data, length); }
    ssize_t write(const void* data, size_t length) override {
        ssize_t n = ::write(master_, data, length);
        // Only bytes the master accepted are logged: if 3 of 10 are written, the log holds those
        // 3; a return of 0 or -1 logs nothing.
        if (n > 0 && log_) {
            const auto* b = static_cast<const uint8_t*>(data);
            log_->add({SerialLineLog::Kind::Write, n, std::vector<uint8_t>(b, b + n)});
        }
        return n;
    }
    // A pseudo-terminal has no line speed, format or modem lines: the
    // settings are checked and recorded.
    bool setSpeed(int baud) override {
        // Fails before the port is opened as well as for a rate outside the list.
        if (master_ < 0 || !knownSpeed(baud)) return false;
        if (log_) log_->add({SerialLineLog::Kind::Speed, baud, {}});
        return true;
    }
    bool setFormat(int dataBits, int stopBits, char parity) override {
        // Parity letters n, e, o and s are accepted in either case; any other letter, such as 'm',
        // fails.
        bool ok = (dataBits == 7 || dataBits == 8) && (stopBits == 1 || stopBits == 2);
        switch (parity) {
            case 'n':
            case 'N':
            case 'e':
            case 'E':
            case 'o':
            case 'O':
            case 's':
            case 'S':
                break;
            default:
                ok = false;
        }
        if (!ok || master_ < 0) return false;
        // Packs the frame into one number: 8 data bits and 1 stop bit give 810. The parity letter
        // is not recorded.
        if (log_) log_->add({SerialLineLog::Kind::Format, dataBits * 100 + stopBits * 10, {}});
        return true;
    }
    bool setRts(bool high) override {
        if (master_ < 0) return false;
        if (log_)
            log_->add({high ? SerialLineLog::Kind::RtsHigh : SerialLineLog::Kind::RtsLow, 0, {}});
        return true;
    }
    // The far end reads at its own pace; there is no transmitter to wait for.
    bool drain() override {
        if (master_ < 0) return false;
        if (log_) log_->add({SerialLineLog::Kind::Drain, 0, {}});
        return true;
    }

private:
    std::string linkPath_;
    std::string* peerPath_;
    std::shared_ptr<SerialLineLog> log_;
    int master_ = -1;
    int slave_ = -1;
};

}  // namespace

std::unique_ptr<SerialPort> openSimSerial(const std::string& linkPath, std::string* peerPath,
                                          std::shared_ptr<SerialLineLog> log) {
    return std::make_unique<SimSerial>(linkPath, peerPath, std::move(log));
}

}  // namespace hal::sim
