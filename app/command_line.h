#pragma once
#include <string>
#include <vector>

// Options of the application itself; everything else is left for Qt
// ("-platform linuxfb" and the like).
struct CommandLine {
    std::string board = "device";  // "device" or "sim"
    std::string root = "/";
    std::string boardConfig;  // simulated board description (JSON)
    std::string listen;       // control ports' IPv4 address; empty: every interface
    int startupDelayMs = -1;  // -1: the board's default
    bool help = false;
    std::string error;
    std::vector<std::string> qtArgs;  // argv[0] and the arguments for Qt

    static CommandLine parse(int argc, char** argv);
    static const char* usage();
};
