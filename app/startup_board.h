#pragma once
#include <string>

#include "app/command_line.h"

// Chooses the board for this process from the command line.
bool installBoard(const CommandLine& cl, std::string& error);
// The input-source, sending-card and scaler managers, in start-up order.
void startDeviceManagers();
// The UDP control link, the first manager to start.
void startUdpLink();
// The serial and TCP control links, in start-up order.
void startNetworkManagers();
// The WiFi access point manager: its AT commands over the UDP link's WiFi
// socket, its block of the device information, its thread.
void startWifiManager();
// Where the UDP and TCP control ports listen (empty: every interface); before the start.
void setControlListenAddress(const std::string& address);
// Tells the user where the panel and the control ports are.
void printStartupBanner(const CommandLine& cl);
