#pragma once
#include <string>

// What the WiFi manager asks the board about its two WiFi interfaces.
namespace NetworkInfo {

enum What { Wlan0Address = 0, Wlan0Route, Wlan0Mac, Wlan1Address, Wlan1Gateway, Wlan1Mac, Count };

// The query command for `what`; empty for an unknown one.
const char* command(int what);
// Cuts the value out of the first line the query printed: the address after
// "addr:" (or "inet "), the route's gateway column, or the hardware address.
// Empty when the line holds none.
std::string cut(int what, const std::string& line);

}  // namespace NetworkInfo
