#pragma once
#include <mutex>
#include <string>

namespace hal::sim {

// The board's two WiFi interfaces as the network tools show them: wlan0 (the
// access point) takes the address an "ifconfig wlan0 ADDRESS" command gives
// it; wlan1 (the station side) has a fixed address behind a gateway. Nothing
// is configured on the host.
class SimWlan {
public:
    static constexpr const char* kWlan0Mac = "02:4B:45:4C:00:01";
    static constexpr const char* kWlan1Mac = "02:4B:45:4C:00:02";
    static constexpr const char* kWlan1Address = "192.168.43.20";
    static constexpr const char* kWlan1Gateway = "192.168.43.1";

    // Notes an address set by a shell command.
    void noteCommand(const std::string& command);
    // The first line a query of the interfaces prints; false for any other command.
    bool answer(const std::string& command, std::string& line) const;

private:
    mutable std::mutex mutex_;
    std::string wlan0Address_;
};

}  // namespace hal::sim
