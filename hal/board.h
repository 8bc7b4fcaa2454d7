#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "hal/hotplug_source.h"
#include "hal/i2c_bus.h"
#include "hal/knob_device.h"
#include "hal/mtd_partition.h"
#include "hal/real_time_clock.h"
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
    virtual RealTimeClock& clock() = 0;
    // How long the sending card's FPGA needs after power-up to load its
    // configuration before its registers answer.
    virtual int fpgaConfigurationLoadMs() const = 0;
};

// The board of this process. Asked for before setBoard() was called, it is
// made by the fallback factory when one is installed (test programs install
// the simulated board); without one the process stops with a message: it
// must never guess which hardware it drives.
Board& board();
void setBoard(std::unique_ptr<Board> board);
using BoardFactory = std::unique_ptr<Board> (*)();
void setFallbackBoard(BoardFactory factory);
// Counts setBoard() calls: holders of opened devices re-open when it moves.
uint64_t boardGeneration();

}  // namespace hal
