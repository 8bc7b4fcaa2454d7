#pragma once
// Simulated device kinds, private to the simulated board.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hal/board.h"
#include "hal/sim/board_config.h"
#include "hal/sim/serial_line.h"
#include "hal/sim/sim_wlan.h"

namespace hal::sim {

// Records every command; runs none of them on the host. A command that sets
// the date ('date "2024-5-7 9:30:0"', as followed by "hwclock -wu") hands
// its text to the board's clock instead.
class SimShell : public ShellRunner {
public:
    using DateSetter = std::function<void(const std::string& dateText)>;
    explicit SimShell(std::string logPath, DateSetter setDate = nullptr)
        : logPath_(std::move(logPath)), setDate_(std::move(setDate)) {}
    int run(const std::string& command) override;
    // Queries of the WiFi interfaces are answered by the board's model of them.
    bool firstLine(const std::string& command, std::string& line) override {
        return wlan_.answer(command, line);
    }
    std::vector<std::string> log() const;
    void clear();

private:
    std::string logPath_;
    DateSetter setDate_;
    SimWlan wlan_;
    mutable std::mutex mutex_;
    std::vector<std::string> commands_;
};

// A queue of events with a descriptor that is readable while it is not
// empty. It holds at most `capacity` events, as a device's own buffer does:
// beyond that an event is dropped and counted, so a flood costs no memory.
class EventPipe {
public:
    explicit EventPipe(size_t capacity);
    ~EventPipe();
    // false: the queue was full and the event was dropped.
    bool push(const std::string& event);
    bool pop(std::string& event);
    int fd() const { return fds_[0]; }
    // Events dropped since the last call.
    uint64_t takeDropped();

private:
    const size_t capacity_;
    int fds_[2] = {-1, -1};
    std::mutex mutex_;
    std::deque<std::string> queue_;
    uint64_t dropped_ = 0;
};

std::unique_ptr<MtdPartition> openSimMtd(const MtdConfig& config, const std::string& file);
// Opens a pseudo-terminal; the application gets the master side, and the
// slave's path is published through `peerPath` (and a link at `linkPath`);
// what the application does to the line is recorded in `log`.
std::unique_ptr<SerialPort> openSimSerial(const std::string& linkPath, std::string* peerPath,
                                          std::shared_ptr<SerialLineLog> log);
class PadLines;
std::unique_ptr<RegisterWindow> openSimRegisterWindow(const uint32_t uid[3],
                                                      std::shared_ptr<PadLines> pads);
std::unique_ptr<KnobDevice> openSimKnob(std::shared_ptr<EventPipe> events);
std::unique_ptr<HotplugSource> openSimHotplug(std::shared_ptr<EventPipe> events);

}  // namespace hal::sim
