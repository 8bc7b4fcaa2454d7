#include "hal/board.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "hal/sim/sim_board.h"

namespace hal {
namespace {

std::unique_ptr<Board>& current() {
    static std::unique_ptr<Board> board;
    return board;
}
std::atomic<uint64_t> generation{1};
std::mutex& boardMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

Board& board() {
    std::lock_guard<std::mutex> lock(boardMutex());
    if (!current()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string dir =
            std::string(tmp ? tmp : "/tmp") + "/kel-sim-" + std::to_string(::getpid());
        current() = std::make_unique<sim::SimBoard>(sim::BoardConfig::builtIn(), dir);
        ++generation;
    }
    return *current();
}

void setBoard(std::unique_ptr<Board> b) {
    std::lock_guard<std::mutex> lock(boardMutex());
    current() = std::move(b);
    ++generation;
}

uint64_t boardGeneration() { return generation.load(); }

}  // namespace hal
