#pragma once
#include <memory>
#include <string>

#include "hal/hotplug_source.h"
#include "hal/i2c_bus.h"
#include "hal/knob_device.h"
#include "hal/mtd_partition.h"
#include "hal/register_window.h"
#include "hal/serial_port.h"
#include "hal/shell_runner.h"
#include "hal/spi_device.h"

namespace hal {

// The hardware the application runs on: the real device files, or the
// simulated board. Chosen once at start-up; nothing above this layer can tell
// which one it has.
class Board {
public:
    virtual ~Board() = default;
    virtual std::string name() const = 0;
    // Chip select N of the SPI controller ("/dev/spidev32766.N").
    virtual std::unique_ptr<SpiDevice> openSpi(int chipSelect) = 0;
    virtual std::unique_ptr<I2cBus> openI2c(int bus) = 0;
    virtual std::unique_ptr<RegisterWindow> openRegisterWindow() = 0;
    // `device` is the device path as the application names it ("/dev/mtd8").
    virtual std::unique_ptr<MtdPartition> openMtd(const std::string& device) = 0;
    // Serial port number N ("/dev/ttyS%d").
    virtual std::unique_ptr<SerialPort> openSerial(int number) = 0;
    virtual std::unique_ptr<KnobDevice> openKnob() = 0;
    virtual std::unique_ptr<HotplugSource> openHotplug() = 0;
    virtual ShellRunner& shell() = 0;
};

// The board of this process. Before setBoard() is called a simulated board
// with the built-in description is used, so that library code and tests
// never touch host devices by accident.
Board& board();
void setBoard(std::unique_ptr<Board> board);
// Changes each time another board is installed: holders of opened devices
// compare it to know their devices belong to a board that is gone.
unsigned boardGeneration();

}  // namespace hal
