/*
 * SimShell records each command under its lock in memory and in the log file, then lets SimWlan
 * note it and passes any quoted date text to the board's setter. run returns 0 for every command.
 */
#include <fstream>

#include "hal/sim/sim_devices.h"

namespace hal::sim {

namespace {

// The quoted text of a leading 'date "..."' command; empty when there is none.
std::string dateText(const std::string& command) {
    const std::string head = "date \"";
    // Recognized only at the very start of the command; a missing closing quote also yields empty
    // text.
    if (command.compare(0, head.size(), head) != 0) return std::string();
    const size_t end = command.find('"', head.size());
    return end == std::string::npos ? std::string()
                                    : command.substr(head.size(), end - head.size());
}

}  // namespace

int SimShell::run(const std::string& command) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        commands_.push_back(command);
        // The file is opened in append mode for each command, so it grows across runs, while log()
        // returns only what was recorded since construction or the last clear.
        std::ofstream(logPath_, std::ios::app) << command << '\n';
    }
    wlan_.noteCommand(command);
    const std::string date = dateText(command);
    // Empty quotes never reach the setter.
    if (!date.empty() && setDate_) setDate_(date);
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
