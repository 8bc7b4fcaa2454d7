/*
 * Reaches an I2C bus through the kernel's i2c-dev interface. Every transfer, single or combined,
 * is one I2C_RDWR ioctl. A register read therefore sends its register byte and reads the data in
 * one transaction with a repeated start, and no stop comes between them.
 */
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "hal/linux/linux_board.h"

namespace hal {
namespace {

class LinuxI2c : public I2cBus {
public:
    explicit LinuxI2c(int fd) : fd_(fd) {}
    ~LinuxI2c() override { ::close(fd_); }
    bool write(uint8_t address, const uint8_t* data, size_t length) override {
        // The kernel's message struct takes a non-const buffer even for writes, so const is cast
        // away. Flags 0 marks a write, and the length field is only 16 bits wide.
        i2c_msg msg{address, 0, static_cast<__u16>(length), const_cast<uint8_t*>(data)};
        return run(&msg, 1);
    }
    bool read(uint8_t address, uint8_t* data, size_t length) override {
        i2c_msg msg{address, I2C_M_RD, static_cast<__u16>(length), data};
        return run(&msg, 1);
    }
    bool readRegister(uint8_t address, uint8_t reg, uint8_t* data, size_t length) override {
        i2c_msg msgs[2] = {{address, 0, 1, &reg},
                           {address, I2C_M_RD, static_cast<__u16>(length), data}};
        return run(msgs, 2);
    }

private:
    bool run(i2c_msg* msgs, unsigned count) {
        i2c_rdwr_ioctl_data data{msgs, count};
        // A negative ioctl result means the transfer failed, and errno is left as the kernel set
        // it.
        return ::ioctl(fd_, I2C_RDWR, &data) >= 0;
    }
    int fd_;
};

}  // namespace

std::unique_ptr<I2cBus> openLinuxI2c(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<LinuxI2c>(fd);
}

}  // namespace hal
