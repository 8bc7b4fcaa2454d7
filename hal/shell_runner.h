#pragma once
#include <string>

namespace hal {

// Runs one shell command and returns its raw wait status (as system() does).
class ShellRunner {
public:
    virtual ~ShellRunner() = default;
    virtual int run(const std::string& command) = 0;
    // Runs a query and gives the first line of what it prints (no newline).
    // False when it could not run or printed nothing.
    virtual bool firstLine(const std::string& command, std::string& line) {
        (void)command;
        line.clear();
        return false;
    }
};

}  // namespace hal
