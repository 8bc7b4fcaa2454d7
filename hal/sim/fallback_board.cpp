// Linked into test and benchmark programs (never the application): code that reaches for the
// hardware without a board of its own gets a simulated board in a private
// folder, never the host's devices.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "hal/board.h"
#include "hal/sim/sim_board.h"

namespace {

std::unique_ptr<hal::Board> makeSimBoard() {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp ? tmp : "/tmp") + "/kel-sim-" + std::to_string(::getpid());
    return std::make_unique<hal::sim::SimBoard>(hal::sim::BoardConfig::builtIn(), dir);
}

const bool installed = [] {
    hal::setFallbackBoard(&makeSimBoard);
    return true;
}();

}  // namespace
