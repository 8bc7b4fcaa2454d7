#pragma once
#include <string>

namespace hal {

// Runs one shell command and returns its raw wait status (as system() does).
class ShellRunner {
public:
    virtual ~ShellRunner() = default;
    virtual int run(const std::string& command) = 0;
};

}  // namespace hal
