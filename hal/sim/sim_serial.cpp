#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "hal/sim/sim_devices.h"

namespace hal::sim {
namespace {

class SimSerial : public SerialPort {
public:
    SimSerial(std::string linkPath, std::string* peerPath)
        : linkPath_(std::move(linkPath)), peerPath_(peerPath) {}
    ~SimSerial() override { close(); }
    bool open(int) override {
        close();
        int slave = -1;
        char name[128] = {};
        if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0) return false;
        termios tio{};
        if (::tcgetattr(slave, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(slave, TCSANOW, &tio);
        }
        // Keep the slave open so the master never sees a hang-up between peers.
        slave_ = slave;
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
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
    ssize_t read(void* data, size_t length) override { return ::read(master_, data, length); }
    ssize_t write(const void* data, size_t length) override {
        return ::write(master_, data, length);
    }

private:
    std::string linkPath_;
    std::string* peerPath_;
    int master_ = -1;
    int slave_ = -1;
};

}  // namespace

std::unique_ptr<SerialPort> openSimSerial(const std::string& linkPath, std::string* peerPath) {
    return std::make_unique<SimSerial>(linkPath, peerPath);
}

}  // namespace hal::sim
