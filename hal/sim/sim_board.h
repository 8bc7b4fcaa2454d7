#pragma once
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hal/board.h"
#include "hal/sim/board_config.h"
#include "hal/sim/c331_model.h"
#include "hal/sim/chip_models.h"
#include "hal/sim/serial_line.h"
#include "hal/sim/sim_clock.h"

namespace hal::sim {

class SimShell;
class EventPipe;
class VideoChips;
class PadLines;
class FpgaModel;
class SpiNorFlash;
class CanvasRequestWatcher;
class KnobPipe;
class LinePipe;
class UsbStick;
class FunctionCard;

// The simulated board. Chip models sit where the real chips sit (SPI chip
// selects, I2C addresses); flash partitions are files and serial lines are
// pseudo-terminals under `stateDir`. Tests and users reach the models through
// the back doors below, never through the application. `root` is the folder
// the application's paths are taken under; the USB stick lives there, and a
// board without one (or with "/", the host's own) has no stick.
class SimBoard : public Board {
public:
    SimBoard(BoardConfig config, std::string stateDir, std::string root = std::string());
    ~SimBoard() override;

    std::unique_ptr<SpiDevice> openSpi(int chipSelect) override;
    std::unique_ptr<I2cBus> openI2c(int bus) override;
    std::unique_ptr<RegisterWindow> openRegisterWindow() override;
    std::unique_ptr<MtdPartition> openMtd(const std::string& device) override;
    std::unique_ptr<SerialPort> openSerial(int number) override;
    std::unique_ptr<KnobDevice> openKnob() override;
    std::unique_ptr<HotplugSource> openHotplug() override;
    ShellRunner& shell() override;
    // The board's clock (sim_clock.h): the pipe "<stateDir>/clock" sets it.
    SimClock& clock() override;
    // The model's configuration is there at once.
    int fpgaConfigurationLoadMs() const override { return 0; }

    // --- back doors ---
    const BoardConfig& config() const { return config_; }
    const std::string& stateDir() const { return stateDir_; }
    void attachSpiModel(int chipSelect, std::shared_ptr<SpiChipModel> model);
    void attachI2cModel(int bus, uint8_t address, std::shared_ptr<I2cChipModel> model);
    std::vector<std::string> shellLog() const;
    void clearShellLog();
    // Path of the far end of serial port N once the application opened it.
    std::string serialPeerPath(int number) const;
    // What the application did to serial port N (RTS, writes, drains, settings), in order.
    std::shared_ptr<SerialLineLog> serialLine(int number);
    // One event of the knob device. The named pipe "<stateDir>/knob" feeds
    // the same queue with the key names written into it (knob_pipe.h). The
    // device holds kKnobQueue events, as a key buffer does: false when the
    // application is that far behind and the key was dropped (counted, and
    // said on the console at most once a second).
    static constexpr size_t kKnobQueue = 64;
    static constexpr size_t kHotplugQueue = 256;
    bool turnKnob(uint32_t code);
    void pushHotplugEvent(const std::string& event);
    // The USB stick "<root>/mnt/usb1" (usb_stick.h); false, with the reason in
    // `why`, when nothing was done. The named pipe "<stateDir>/usb" takes the
    // lines "plug" and "pull" for the same.
    bool plugStick(std::string* why = nullptr);
    bool pullStick(std::string* why = nullptr);
    bool stickPlugged() const;
    // The scaler on chip select 0; its serial flash is "<stateDir>/c331_flash.bin".
    C331Model& c331() { return *c331_; }
    // Input sources, EDID memories, receivers and transmitters on I2C bus 0.
    VideoChips& video() { return *video_; }
    // The sending card: FPGA A/B (unit 0/1) on chip selects 1/2, their flashes
    // on 3/4, and the SoC pad cells they watch and drive.
    FpgaModel& fpga(int unit = 0);
    SpiNorFlash& fpgaFlash(int unit = 0);
    PadLines& pads() { return *pads_; }
    // The light sensor's function card, when the board file puts one behind a
    // port ("sensor"); null otherwise. The named pipe "<stateDir>/sensor"
    // takes its level (a line "1" to "16") as setSensorLevel does.
    FunctionCard* sensor() { return sensor_.get(); }
    bool setSensorLevel(int level);
    // The canvas picture: a request file "<stateDir>/canvas.request" is
    // answered with "<stateDir>/canvas.png" (see canvas_request.h).

private:
    void attachSendingCard();
    BoardConfig config_;
    std::string stateDir_;
    std::unique_ptr<SimClock> clock_;
    std::unique_ptr<SimShell> shell_;
    std::shared_ptr<FunctionCard> sensor_;
    std::shared_ptr<EventPipe> knobEvents_;
    std::shared_ptr<EventPipe> hotplugEvents_;
    std::mutex dropsMutex_;
    std::chrono::steady_clock::time_point knobDropsShown_{};
    std::chrono::steady_clock::time_point hotplugDropsShown_{};
    void reportDropped(EventPipe& events, const char* what,
                       std::chrono::steady_clock::time_point& shown);
    std::shared_ptr<PadLines> pads_;
    std::shared_ptr<FpgaModel> fpgas_[2];
    std::shared_ptr<SpiNorFlash> flashes_[2];
    mutable std::mutex mutex_;
    std::map<int, std::shared_ptr<SpiChipModel>> spiModels_;
    std::map<std::pair<int, uint8_t>, std::shared_ptr<I2cChipModel>> i2cModels_;
    std::map<int, std::string> serialPeers_;
    std::map<int, std::shared_ptr<SerialLineLog>> serialLines_;
    std::shared_ptr<C331Model> c331_;
    std::unique_ptr<VideoChips> video_;
    // Last: stop first, before what they feed or render.
    std::unique_ptr<UsbStick> stick_;
    std::unique_ptr<KnobPipe> knobPipe_;
    std::unique_ptr<LinePipe> usbPipe_;
    std::unique_ptr<LinePipe> sensorPipe_;
    std::unique_ptr<CanvasRequestWatcher> canvasRequests_;
};

}  // namespace hal::sim
