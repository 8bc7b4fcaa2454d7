/*
 * Binds the Board interface to the processor box's device files. Each open call builds a device
 * path from its number and passes it to the matching openLinux function. The shell runner and the
 * clock are made once and live as long as the board, so shell() and clock() hand out references
 * instead of new objects.
 */
#include "hal/linux/linux_board.h"

#include <ctime>

namespace hal {
namespace {

// The system clock the kernel keeps (set from the hardware clock at boot).
class SystemClock : public RealTimeClock {
public:
    ClockTime now() override {
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        // tm_year counts from 1900 and tm_mon from 0, so both are shifted to calendar values, and
        // localtime_r applies the system's time zone.
        return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    }
};

class LinuxBoard : public Board {
public:
    LinuxBoard() : shell_(createLinuxShell()) {}
    std::unique_ptr<SpiDevice> openSpi(int chipSelect) override {
        return openLinuxSpi("/dev/spidev32766." + std::to_string(chipSelect));
    }
    std::unique_ptr<I2cBus> openI2c(int bus) override {
        return openLinuxI2c("/dev/i2c-" + std::to_string(bus));
    }
    std::unique_ptr<RegisterWindow> openRegisterWindow() override {
        return openLinuxRegisterWindow();
    }
    std::unique_ptr<MtdPartition> openMtd(const std::string& device) override {
        return openLinuxMtd(device);
    }
    std::unique_ptr<SerialPort> openSerial(int number) override {
        return openLinuxSerial("/dev/ttyS" + std::to_string(number));
    }
    // The knob's path is fixed, and the device is opened only when the caller calls open() on the
    // returned object.
    std::unique_ptr<KnobDevice> openKnob() override { return openLinuxKnob("/dev/ec11"); }
    std::unique_ptr<HotplugSource> openHotplug() override { return openLinuxHotplug(); }
    ShellRunner& shell() override { return *shell_; }
    RealTimeClock& clock() override { return clock_; }
    // The wait is a fixed two seconds and does not depend on the card.
    int fpgaConfigurationLoadMs() const override { return 2000; }

private:
    std::unique_ptr<ShellRunner> shell_;
    SystemClock clock_;
};

}  // namespace

std::unique_ptr<Board> createLinuxBoard() { return std::make_unique<LinuxBoard>(); }

}  // namespace hal
