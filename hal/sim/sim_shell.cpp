#include <fstream>

#include "hal/sim/sim_devices.h"

namespace hal::sim {

int SimShell::run(const std::string& command) {
    std::lock_guard<std::mutex> lock(mutex_);
    commands_.push_back(command);
    std::ofstream(logPath_, std::ios::app) << command << '\n';
    return 0;
}

std::vector<std::string> SimShell::log() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
}

void SimShell::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    commands_.clear();
}

}  // namespace hal::sim
