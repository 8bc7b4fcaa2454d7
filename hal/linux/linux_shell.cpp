#include <cstdlib>

#include "hal/linux/linux_board.h"

namespace hal {
namespace {

class LinuxShell : public ShellRunner {
public:
    int run(const std::string& command) override { return std::system(command.c_str()); }
};

}  // namespace

std::unique_ptr<ShellRunner> createLinuxShell() { return std::make_unique<LinuxShell>(); }

}  // namespace hal
