/*
 * Turns argv into a CommandLine. The application's own options are taken out and checked, and
 * every other argument, with argv[0] first, is kept in its order for Qt. Parsing stops at the
 * first bad option, which leaves error set and keeps the fields read up to then. usage() gives the
 * text that main prints for --help and after an error.
 */
#include "app/command_line.h"

#include <cstring>

const char* CommandLine::usage() {
    return "usage: kelR27N [--board device|sim] [--root DIR] [--board-config FILE]\n"
           "               [--startup-delay MS] [--listen ADDR] [Qt options such as -platform "
           "linuxfb]\n"
           "  --board         hardware to drive: the device files (default) or the simulated "
           "board\n"
           "  --root          folder that every absolute data path is taken under (default /)\n"
           "  --board-config  JSON description of the simulated board\n"
           "  --startup-delay wait before opening devices (default 2000 on the device, 0 on sim)\n"
           "  --listen        IPv4 address the TCP and UDP control ports are bound to (default:\n"
           "                  every interface; 127.0.0.1 keeps them, and the UDP answers, to\n"
           "                  this machine)\n";
}

CommandLine CommandLine::parse(int argc, char** argv) {
    CommandLine c;
    // argv[0] goes first so that Qt still finds the program name where it expects it.
    if (argc > 0) c.qtArgs.push_back(argv[0]);
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // The "--root=DIR" form takes the text after the first '=', so "--root=" gives an empty
        // value. The "--root DIR" form takes the next argument and advances i past it. A trailing
        // option with nothing after it sets error and returns false.
        auto value = [&](std::string& out) {
            auto eq = a.find('=');
            if (eq != std::string::npos) {
                out = a.substr(eq + 1);
                return true;
            }
            if (i + 1 >= argc) {
                c.error = a + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        // This matches the exact name or the name followed by '=', so "--boardx" is not taken as
        // --board and is passed on to Qt.
        auto is = [&](const char* name) {
            return a == name || a.rfind(std::string(name) + "=", 0) == 0;
        };
        if (a == "--help" || a == "-h") {
            c.help = true;
        } else if (is("--board-config")) {
            if (!value(c.boardConfig)) return c;
        } else if (is("--board")) {
            if (!value(c.board)) return c;
            if (c.board != "device" && c.board != "sim") {
                c.error = "--board must be device or sim";
                return c;
            }
        } else if (is("--root")) {
            if (!value(c.root)) return c;
        } else if (is("--listen")) {
            if (!value(c.listen)) return c;
        } else if (is("--startup-delay")) {
            std::string v;
            if (!value(v)) return c;
            char* end = nullptr;
            long ms = std::strtol(v.c_str(), &end, 10);
            // This rejects an empty value, trailing text ("12ms" leaves end on 'm'), negatives and
            // anything above 60000. For example, "1500" is accepted as 1500 ms.
            if (v.empty() || *end || ms < 0 || ms > 60000) {
                c.error = "--startup-delay takes milliseconds, 0 to 60000";
                return c;
            }
            c.startupDelayMs = static_cast<int>(ms);
        } else {
            // Unknown arguments keep their order, so "-platform linuxfb" reaches Qt as two
            // consecutive entries.
            c.qtArgs.push_back(a);
        }
    }
    return c;
}
