/*
 * Drives a Linux spidev node. openLinuxSpi opens the device and hands the descriptor to LinuxSpi,
 * which owns it and closes it on destruction. configure writes and reads back the mode, word size
 * and clock, and remembers the word size and clock so each later transfer carries them. transfer
 * sends one full-duplex message of `length` bytes.
 */
#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "hal/linux/linux_board.h"

namespace hal {
namespace {

class LinuxSpi : public SpiDevice {
public:
    explicit LinuxSpi(int fd) : fd_(fd) {}
    ~LinuxSpi() override { ::close(fd_); }
    bool transfer(const uint8_t* tx, uint8_t* rx, size_t length) override {
        spi_ioc_transfer t;
        // Zeroing the struct leaves every field not set below (delays, chip-select change and the
        // rest) at zero.
        std::memset(&t, 0, sizeof t);
        t.tx_buf = reinterpret_cast<uintptr_t>(tx);
        t.rx_buf = reinterpret_cast<uintptr_t>(rx);
        t.len = static_cast<uint32_t>(length);
        t.speed_hz = speedHz_;
        t.bits_per_word = bits_;
        // The ioctl returns the byte count on success and -1 on failure.
        return ::ioctl(fd_, SPI_IOC_MESSAGE(1), &t) > 0;
    }
    bool configure(uint8_t mode, uint8_t bitsPerWord, uint32_t speedHz,
                   std::string* failures) override {
        bool ok = true;
        // Each step records its failure and carries on, so one call lists every setting that
        // failed, each with its errno text, and returns false if any did.
        auto step = [&](bool done, const char* what) {
            if (done) return;
            ok = false;
            if (failures) *failures += std::string(what) + ": " + std::strerror(errno) + "\n";
        };
        uint8_t m = mode, b = bitsPerWord;
        uint32_t hz = speedHz;
        step(::ioctl(fd_, SPI_IOC_WR_MODE, &m) >= 0, "can't set spi mode");
        step(::ioctl(fd_, SPI_IOC_RD_MODE, &m) >= 0, "can't get spi mode");
        step(::ioctl(fd_, SPI_IOC_WR_BITS_PER_WORD, &b) >= 0, "can't set bits per word");
        step(::ioctl(fd_, SPI_IOC_RD_BITS_PER_WORD, &b) >= 0, "can't get bits per word");
        step(::ioctl(fd_, SPI_IOC_WR_MAX_SPEED_HZ, &hz) >= 0, "can't set max speed hz");
        step(::ioctl(fd_, SPI_IOC_RD_MAX_SPEED_HZ, &hz) >= 0, "can't get max speed hz");
        // These are stored even when an ioctl failed, so later transfers request them regardless.
        speedHz_ = speedHz;
        bits_ = bitsPerWord;
        return ok;
    }

private:
    int fd_;
    uint32_t speedHz_ = 0;  // 0: the node's own setting
    // 0 likewise leaves the word size to the node.
    uint8_t bits_ = 0;
};

}  // namespace

// Returns null when the node cannot be opened. No settings are applied until configure is called.
std::unique_ptr<SpiDevice> openLinuxSpi(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<LinuxSpi>(fd);
}

}  // namespace hal
