#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

#include "hal/linux/linux_board.h"

namespace hal {
namespace {

class LinuxSpi : public SpiDevice {
public:
    explicit LinuxSpi(int fd) : fd_(fd) {}
    ~LinuxSpi() override { ::close(fd_); }
    bool transfer(const uint8_t* tx, uint8_t* rx, size_t length) override {
        spi_ioc_transfer t;
        std::memset(&t, 0, sizeof t);
        t.tx_buf = reinterpret_cast<uintptr_t>(tx);
        t.rx_buf = reinterpret_cast<uintptr_t>(rx);
        t.len = static_cast<uint32_t>(length);
        return ::ioctl(fd_, SPI_IOC_MESSAGE(1), &t) >= 0;
    }
    // Each setting is written, then read back, as spidev expects.
    bool configure(int mode, int bitsPerWord, uint32_t maxSpeedHz) override {
        uint8_t m = static_cast<uint8_t>(mode), bits = static_cast<uint8_t>(bitsPerWord);
        uint32_t speed = maxSpeedHz;
        return ::ioctl(fd_, SPI_IOC_WR_MODE, &m) >= 0 && ::ioctl(fd_, SPI_IOC_RD_MODE, &m) >= 0 &&
               ::ioctl(fd_, SPI_IOC_WR_BITS_PER_WORD, &bits) >= 0 &&
               ::ioctl(fd_, SPI_IOC_RD_BITS_PER_WORD, &bits) >= 0 &&
               ::ioctl(fd_, SPI_IOC_WR_MAX_SPEED_HZ, &speed) >= 0 &&
               ::ioctl(fd_, SPI_IOC_RD_MAX_SPEED_HZ, &speed) >= 0;
    }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<SpiDevice> openLinuxSpi(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<LinuxSpi>(fd);
}

}  // namespace hal
