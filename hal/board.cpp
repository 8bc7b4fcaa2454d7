/*
 * Keeps the process's one Board behind a mutex. On first use without setBoard(), the board is made
 * from the fallback factory. The generation counter moves each time the board is replaced, so
 * holders of opened devices can tell that theirs belong to an old board.
 */
#include "hal/board.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace hal {
namespace {

std::unique_ptr<Board>& current() {
    static std::unique_ptr<Board> board;
    return board;
}
BoardFactory fallback = nullptr;
// Starts at 1, and each setBoard() and each fallback creation adds one.
std::atomic<uint64_t> generation{1};
std::mutex& boardMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

Board& board() {
    std::lock_guard<std::mutex> lock(boardMutex());
    if (!current()) {
        if (!fallback) {
            std::fputs("kelR27N: no board was chosen before the hardware was used\n", stderr);
            std::abort();
        }
        current() = fallback();
        ++generation;
    }
    return *current();
}

void setBoard(std::unique_ptr<Board> b) {
    std::lock_guard<std::mutex> lock(boardMutex());
    current() = std::move(b);
    ++generation;
}

void setFallbackBoard(BoardFactory factory) {
    std::lock_guard<std::mutex> lock(boardMutex());
    fallback = factory;
}

uint64_t boardGeneration() { return generation.load(); }

}  // namespace hal
