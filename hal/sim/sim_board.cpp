/*
 * Builds the simulated board from a BoardConfig and a state folder: the constructor makes the
 * folder, clock, shell, C331 model, video chips, both FPGAs with their card chains and
 * configuration flashes, and the pipes for knob, USB stick, sensor and canvas requests when the
 * board has them. The open methods give the application HAL devices backed by these models: SPI
 * through the chip-select map, resolved at open, and I2C through the (bus, address) map, resolved
 * on each transfer, both guarded by mutex_. Knob keys and hot-plug events go through EventPipes
 * whose drops are reported at most once a second.
 */
#include "hal/sim/sim_board.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "hal/sim/canvas_renderer.h"
#include "hal/sim/canvas_request.h"
#include "hal/sim/fpga_configuration.h"
#include "hal/sim/fpga_model.h"
#include "hal/sim/function_card.h"
#include "hal/sim/knob_pipe.h"
#include "hal/sim/line_pipe.h"
#include "hal/sim/pad_lines.h"
#include "hal/sim/sim_clock.h"
#include "hal/sim/sim_devices.h"
#include "hal/sim/spi_nor_flash.h"
#include "hal/sim/usb_stick.h"
#include "hal/sim/video_chips.h"
#include "hal/soc_registers.h"

namespace hal::sim {
namespace {

// Chip selects 1-2 are the FPGAs and 3-4 their flashes, set in attachSendingCard.
constexpr int kC331ChipSelect = 0;                // "/dev/spidev32766.0"
constexpr size_t kFactoryConfiguration = 0x1000;  // bytes of a new board's FPGA configuration

// Always succeeds. The model always gets full buffers: a missing tx is sent as 0xFF bytes and the
// answer is copied out only when rx is given.
class SimSpi : public SpiDevice {
public:
    explicit SimSpi(std::shared_ptr<SpiChipModel> model) : model_(std::move(model)) {}
    bool transfer(const uint8_t* tx, uint8_t* rx, size_t length) override {
        if (model_) {
            std::vector<uint8_t> out(tx ? tx : nullptr, tx ? tx + length : nullptr);
            out.resize(length, 0xFF);
            std::vector<uint8_t> in(length, 0xFF);
            model_->transfer(out.data(), in.data(), length);
            if (rx) std::memcpy(rx, in.data(), length);
        } else if (rx) {
            std::memset(rx, 0xFF, length);  // nothing drives MISO: the line floats high
        }
        return true;
    }

private:
    std::shared_ptr<SpiChipModel> model_;
};

// The chip is looked up on each call, so a model attached after the bus was opened is reached; an
// empty address fails like a missing acknowledge. readRegister writes the register byte, then
// reads.
class SimI2c : public I2cBus {
public:
    using Lookup = std::function<std::shared_ptr<I2cChipModel>(uint8_t)>;
    explicit SimI2c(Lookup lookup) : lookup_(std::move(lookup)) {}
    bool write(uint8_t address, const uint8_t* data, size_t length) override {
        auto chip = lookup_(address);
        return chip && chip->write(data, length);
    }
    bool read(uint8_t address, uint8_t* data, size_t length) override {
        auto chip = lookup_(address);
        return chip && chip->read(data, length);
    }
    bool readRegister(uint8_t address, uint8_t reg, uint8_t* data, size_t length) override {
        auto chip = lookup_(address);
        return chip && chip->write(&reg, 1) && chip->read(data, length);
    }

private:
    Lookup lookup_;
};

// Makes each prefix ending at a slash, then the whole path, ignoring errors such as an existing
// folder: "/x/y" makes "/x" then "/x/y".
void makeDirs(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0755);
}

}  // namespace

// Order matters: clock_ exists before the shell callback uses it, video_ before the C331 takes its
// inputs, and attachSendingCard sets sensor_ before the sensor pipe is decided.
SimBoard::SimBoard(BoardConfig config, std::string stateDir, std::string root)
    : config_(std::move(config)),
      stateDir_(std::move(stateDir)),
      knobEvents_(std::make_shared<EventPipe>(kKnobQueue)),
      hotplugEvents_(std::make_shared<EventPipe>(kHotplugQueue)) {
    makeDirs(stateDir_);
    clock_ = std::make_unique<SimClock>(stateDir_);
    // A date the shell sets is passed to the clock; a refusal is only reported.
    shell_ = std::make_unique<SimShell>(stateDir_ + "/shell.log", [this](const std::string& date) {
        std::string why;
        if (!clock_->setFromText(date, &why))
            std::fprintf(stderr, "simulated board: date %s refused: %s\n", date.c_str(),
                         why.c_str());
    });
    c331_ = std::make_shared<C331Model>(stateDir_ + "/c331_flash.bin");
    spiModels_[kC331ChipSelect] = c331_;
    video_ = std::make_unique<VideoChips>(*this, config_.inputs, stateDir_);
    c331_->connectInputs(video_->scalerInputs());
    attachSendingCard();
    if (config_.knob)
        knobPipe_ =
            std::make_unique<KnobPipe>(stateDir_, [this](uint32_t code) { turnKnob(code); });
    // The host's own "/mnt" and "/proc" are never the stick's.
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    // "/mnt/" becomes "/mnt", while "/" or an empty root gives a board with neither stick nor
    // stick pipe.
    if (!root.empty() && root != "/") {
        stick_ = std::make_unique<UsbStick>(
            root, stateDir_, [this](const std::string& event) { pushHotplugEvent(event); });
        const std::string pipe = stateDir_ + "/" + UsbStick::kPipeFile;
        // The callback uses stick_, made just before and kept as long as the pipe.
        usbPipe_ = std::make_unique<LinePipe>(
            pipe, [this, pipe](const std::string& line) { stick_->takeLine(line, pipe); });
    }
    if (sensor_)
        sensorPipe_ =
            std::make_unique<LinePipe>(stateDir_ + "/sensor", [this](const std::string& l) {
                // The whole line must be a decimal number: "12" is taken, "12x" or "x" refused,
                // and a number outside 1..16 is refused by setSensorLevel.
                char* end = nullptr;
                const long level = std::strtol(l.c_str(), &end, 10);
                if (end == l.c_str() || *end != '\0' || !setSensorLevel(static_cast<int>(level)))
                    std::fprintf(stderr, "simulated board: sensor level %s is not 1..16\n",
                                 LinePipe::printable(l).c_str());
            });
    canvasRequests_ = std::make_unique<CanvasRequestWatcher>(
        stateDir_, [this](const std::string& path, std::string& error) {
            return writeCanvasPng(*this, path, &error);
        });
}

// For each FPGA, port p takes the outputs entry for board port unit * kPorts + p, the last
// matching entry winning; a port without one gets no cards and no faults.
void SimBoard::attachSendingCard() {
    using namespace hal::soc::pads;
    pads_ = std::make_shared<PadLines>();
    for (int unit = 0; unit < 2; ++unit) {
        // Output ports 0-5 hang on FPGA A, 6-11 on FPGA B.
        std::vector<std::shared_ptr<CardChain>> ports;
        for (int p = 0; p < FpgaModel::kPorts; ++p) {
            int cards = 0;
            CardFaults faults;
            int identity = 1;
            int replaced = -1;
            for (const auto& o : config_.outputs) {
                if (o.port != unit * FpgaModel::kPorts + p) continue;
                cards = o.cards;
                faults = o.faults;
                identity = o.identity;
                replaced = o.replaced;
            }
            ports.push_back(std::make_shared<CardChain>(p, cards, faults));
            ports.back()->setIdentity(identity, replaced);
        }
        // The sensor's function card hangs only on a port of FPGA A.
        if (unit == 0 && config_.sensor.port >= 0) {
            sensor_ = std::make_shared<FunctionCard>(config_.sensor.level);
            ports[static_cast<size_t>(config_.sensor.port)]->setFunctionCard(sensor_);
        }
        fpgas_[unit] = std::make_shared<FpgaModel>(unit, pads_, config_.fpga, std::move(ports));
        fpgas_[unit]->wireInterrupt();
        // The eight bytes are config_.uid[0] then uid[1], each little-endian; the last is XORed
        // with 0xA0 + unit so the two flashes differ.
        std::array<uint8_t, 8> uid{};
        for (int i = 0; i < 8; ++i)
            uid[static_cast<size_t>(i)] = static_cast<uint8_t>(config_.uid[i / 4] >> (8 * (i % 4)));
        uid[7] ^= static_cast<uint8_t>(0xA0 + unit);
        std::weak_ptr<PadLines> pads = pads_;
        uint32_t sel = unit ? kSpiSel1 : kSpiSel0;
        uint32_t acc = unit ? kFlash1Acc : kFlash0Acc;
        flashes_[unit] = std::make_shared<SpiNorFlash>(
            stateDir_ + (unit ? "/fpga-flash-b.bin" : "/fpga-flash-a.bin"), uid, config_.flash,
            [pads, sel, acc] {
                auto p = pads.lock();
                // The flash is selected only while both its select line and its access line are
                // asserted, and never once the pads are gone.
                return p && p->asserted(sel) && p->asserted(acc);
            });
        // A new board's flash holds the configuration of its board file.
        flashes_[unit]->setFactoryImage(
            fpga_configuration::make(config_.fpga.version, kFactoryConfiguration));
        std::weak_ptr<SpiNorFlash> flash = flashes_[unit];
        // The FPGA loads only an image whose head gives a length from 1 to the flash size and that
        // passes check, which also fills the version.
        fpgas_[unit]->setConfigurationSource([flash](uint8_t version[4]) {
            auto f = flash.lock();
            uint8_t head[fpga_configuration::kHeadSize];
            if (!f) return false;
            f->peek(0, head, sizeof head);
            const size_t length = fpga_configuration::lengthOf(head);
            if (length == 0 || length > SpiNorFlash::kSize) return false;
            std::vector<uint8_t> image(length);
            f->peek(0, image.data(), length);
            return fpga_configuration::check(image.data(), length, version);
        });
        spiModels_[1 + unit] = fpgas_[unit];
        spiModels_[3 + unit] = flashes_[unit];
    }
}

// Any unit other than 0 means FPGA B.
FpgaModel& SimBoard::fpga(int unit) { return *fpgas_[unit ? 1 : 0]; }

SpiNorFlash& SimBoard::fpgaFlash(int unit) { return *flashes_[unit ? 1 : 0]; }

SimBoard::~SimBoard() = default;

// The model is taken at open, so a later attachSpiModel does not reach a device already open; an
// unused select gives a device reading 0xFF.
std::unique_ptr<SpiDevice> SimBoard::openSpi(int chipSelect) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = spiModels_.find(chipSelect);
    return std::make_unique<SimSpi>(it == spiModels_.end() ? nullptr : it->second);
}

std::unique_ptr<I2cBus> SimBoard::openI2c(int bus) {
    return std::make_unique<SimI2c>([this, bus](uint8_t address) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = i2cModels_.find({bus, address});
        return it == i2cModels_.end() ? nullptr : it->second;
    });
}

std::unique_ptr<RegisterWindow> SimBoard::openRegisterWindow() {
    return openSimRegisterWindow(config_.uid, pads_);
}

// The first entry for the device wins; its state file is named after the last path part,
// "/dev/mtd3" giving "mtd3.bin". An unknown device gives null.
std::unique_ptr<MtdPartition> SimBoard::openMtd(const std::string& device) {
    for (const auto& m : config_.mtds) {
        if (m.device != device) continue;
        std::string base = device.substr(device.find_last_of('/') + 1);
        return openSimMtd(m, stateDir_ + "/" + base + ".bin");
    }
    return nullptr;
}

// The log is shared with serialLine, so a test may fetch it before or after the port is opened.
std::unique_ptr<SerialPort> SimBoard::openSerial(int number) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& line = serialLines_[number];
    if (!line) line = std::make_shared<SerialLineLog>();
    return openSimSerial(stateDir_ + "/ttyS" + std::to_string(number), &serialPeers_[number], line);
}

std::shared_ptr<SerialLineLog> SimBoard::serialLine(int number) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& line = serialLines_[number];
    if (!line) line = std::make_shared<SerialLineLog>();
    return line;
}

// Without a knob the device gets no events.
std::unique_ptr<KnobDevice> SimBoard::openKnob() {
    return openSimKnob(config_.knob ? knobEvents_ : nullptr);
}

std::unique_ptr<HotplugSource> SimBoard::openHotplug() { return openSimHotplug(hotplugEvents_); }

ShellRunner& SimBoard::shell() { return *shell_; }

SimClock& SimBoard::clock() { return *clock_; }

bool SimBoard::setSensorLevel(int level) {
    // False when the board has no sensor or the level is outside 1..16.
    if (!sensor_ || level < 1 || level > 16) return false;
    sensor_->setLevel(level);
    return true;
}

void SimBoard::attachSpiModel(int chipSelect, std::shared_ptr<SpiChipModel> model) {
    std::lock_guard<std::mutex> lock(mutex_);
    spiModels_[chipSelect] = std::move(model);
}

void SimBoard::attachI2cModel(int bus, uint8_t address, std::shared_ptr<I2cChipModel> model) {
    std::lock_guard<std::mutex> lock(mutex_);
    i2cModels_[{bus, address}] = std::move(model);
}

std::vector<std::string> SimBoard::shellLog() const { return shell_->log(); }
void SimBoard::clearShellLog() { shell_->clear(); }

std::string SimBoard::serialPeerPath(int number) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = serialPeers_.find(number);
    return it == serialPeers_.end() ? std::string() : it->second;
}

// The code goes as its four bytes in host order; the result says whether it was queued.
bool SimBoard::turnKnob(uint32_t code) {
    const bool queued =
        knobEvents_->push(std::string(reinterpret_cast<const char*>(&code), sizeof code));
    reportDropped(*knobEvents_, "keys", knobDropsShown_);
    return queued;
}

void SimBoard::pushHotplugEvent(const std::string& event) {
    hotplugEvents_->push(event);
    reportDropped(*hotplugEvents_, "hot-plug events", hotplugDropsShown_);
}

// One line a second at most, with how many were dropped since the last one.
void SimBoard::reportDropped(EventPipe& events, const char* what,
                             std::chrono::steady_clock::time_point& shown) {
    // Until a second has passed, the drop count is not taken and keeps growing; with nothing
    // dropped the time is not updated, so the next drop is reported at once.
    std::lock_guard<std::mutex> lock(dropsMutex_);
    const auto now = std::chrono::steady_clock::now();
    if (now - shown < std::chrono::seconds(1)) return;
    const uint64_t dropped = events.takeDropped();
    if (!dropped) return;
    shown = now;
    std::fprintf(stderr, "simulated board: %llu %s dropped: the application did not take them\n",
                 static_cast<unsigned long long>(dropped), what);
}

// Without a root folder there is no stick to plug or pull, and why says so.
bool SimBoard::plugStick(std::string* why) {
    if (stick_) return stick_->plug(why);
    if (why) *why = "this board was made without a root folder: it has no stick";
    return false;
}

bool SimBoard::pullStick(std::string* why) {
    if (stick_) return stick_->pull(why);
    if (why) *why = "this board was made without a root folder: it has no stick";
    return false;
}

bool SimBoard::stickPlugged() const { return stick_ && stick_->plugged(); }

}  // namespace hal::sim
