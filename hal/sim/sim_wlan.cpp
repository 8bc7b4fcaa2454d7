/*
 * SimWlan remembers the address given by the last three-word "ifconfig wlan0 <address>" command.
 * It answers a fixed set of exact command strings with one line written in the style of ifconfig
 * or route output. wlan0's address and route lines are built from that remembered address, while
 * wlan1's come from fixed constants. answer reports false for any other command, and for wlan0's
 * address-based queries before an address was set.
 */
#include "hal/sim/sim_wlan.h"

#include <sstream>
#include <vector>

namespace hal::sim {

namespace {

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::string inetLine(const std::string& address) {
    const std::string prefix = address.substr(0, address.rfind('.'));
    return "          inet addr:" + address + "  Bcast:" + prefix + ".255  Mask:255.255.255.0";
}

std::string hwLine(const char* name, const char* mac) {
    return std::string(name) + "     Link encap:Ethernet  HWaddr " + mac + "  ";
}

}  // namespace

void SimWlan::noteCommand(const std::string& command) {
    const std::vector<std::string> w = words(command);
    // Any third word is stored as the address.
    if (w.size() == 3 && w[0] == "ifconfig" && w[1] == "wlan0") {
        std::lock_guard<std::mutex> lock(mutex_);
        wlan0Address_ = w[2];
    }
}

bool SimWlan::answer(const std::string& command, std::string& line) const {
    std::string address;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        address = wlan0Address_;
    }
    const std::string wlan0Net =
        address.empty() ? std::string() : address.substr(0, address.rfind('.')) + ".0";
    line.clear();
    // Matching is exact, spacing included: "route -n | grep wlan0 | grep U" is not among the
    // answered commands.
    if (command == "ifconfig wlan0 | grep inet") {
        if (!address.empty()) line = inetLine(address);
    } else if (command == "route -n | grep wlan0 |grep U") {
        if (!address.empty())
            line = wlan0Net + "    0.0.0.0         255.255.255.0   U     0      0        0 wlan0";
    } else if (command == "ifconfig wlan0 | grep HWaddr") {
        line = hwLine("wlan0", kWlan0Mac);
    } else if (command == "ifconfig wlan1 | grep inet") {
        line = inetLine(kWlan1Address);
    } else if (command == "route -n | grep wlan1 |grep UG") {
        line = std::string("0.0.0.0         ") + kWlan1Gateway +
               "    0.0.0.0         UG    0      0        0 wlan1";
    } else if (command == "ifconfig wlan1 | grep HWaddr") {
        line = hwLine("wlan1", kWlan1Mac);
    } else {
        return false;
    }
    // A known command still reports false when its line is empty, that is, when wlan0 has no
    // address yet.
    return !line.empty();
}

}  // namespace hal::sim
