/*
 * Runs shell commands for the board through the C library. run hands the command to system() and
 * returns its status unchanged. firstLine reads the command's output through popen and keeps only
 * the first line, without its line ending.
 */
#include <cstdio>
#include <cstdlib>

#include "hal/linux/linux_board.h"

namespace hal {
namespace {

class LinuxShell : public ShellRunner {
public:
    int run(const std::string& command) override { return std::system(command.c_str()); }
    bool firstLine(const std::string& command, std::string& line) override {
        line.clear();
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return false;
        char buffer[256];
        // fgets stops after 255 bytes, so a longer first line is cut there and its remainder is
        // drained with the rest.
        const bool got = std::fgets(buffer, sizeof buffer, pipe) != nullptr;
        if (got) line = buffer;
        // The rest is read so the command is not stopped by a closed pipe.
        while (std::fgets(buffer, sizeof buffer, pipe)) {
        }
        ::pclose(pipe);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        // A first line that holds only a line ending counts as printing nothing.
        return got && !line.empty();
    }
};

}  // namespace

std::unique_ptr<ShellRunner> createLinuxShell() { return std::make_unique<LinuxShell>(); }

}  // namespace hal
