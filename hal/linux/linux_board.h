#pragma once
#include <memory>

#include "hal/board.h"

namespace hal {

// The board on the real device files of the processor box.
std::unique_ptr<Board> createLinuxBoard();

std::unique_ptr<SpiDevice> openLinuxSpi(const std::string& path);
std::unique_ptr<I2cBus> openLinuxI2c(const std::string& path);
std::unique_ptr<RegisterWindow> openLinuxRegisterWindow();
std::unique_ptr<MtdPartition> openLinuxMtd(const std::string& path);
std::unique_ptr<SerialPort> openLinuxSerial(const std::string& path);
std::unique_ptr<KnobDevice> openLinuxKnob(const std::string& path);
std::unique_ptr<HotplugSource> openLinuxHotplug();
std::unique_ptr<ShellRunner> createLinuxShell();

}  // namespace hal
