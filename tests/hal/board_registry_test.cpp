#include <gtest/gtest.h>

#include "hal/board.h"

// A process that never chose its hardware must stop rather than drive
// whatever board happens to be the default.
TEST(BoardRegistryDeathTest, UnchosenBoardStopsTheProcess) {
    EXPECT_DEATH(
        {
            hal::setFallbackBoard(nullptr);
            hal::setBoard(nullptr);
            hal::board();
        },
        "no board was chosen");
}
