#pragma once
#include <string>

#include "app/command_line.h"

// Chooses the board for this process from the command line.
bool installBoard(const CommandLine& cl, std::string& error);
// The input-source, sending-card and scaler managers, in start-up order.
void startDeviceManagers();
// Managers of the control links that exist in this build, in start-up order.
void startNetworkManagers();
// Where the TCP control port listens (empty: every interface); before the start.
void setControlListenAddress(const std::string& address);
// Tells the user where the panel and the control ports are.
void printStartupBanner(const CommandLine& cl);
