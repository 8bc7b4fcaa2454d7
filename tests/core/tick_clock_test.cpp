#include "core/tick_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/global.h"
#include "core/utils.h"

namespace {

using namespace std::chrono_literals;

// Time-outs of the worker threads must run on while no GUI thread (or a
// busy one) does anything: the clock needs nobody to advance it.
TEST(TickClock, RunsWithoutAnyoneAdvancingIt) {
    uint32_t start = G_timeTicks;
    uint32_t seenByWorker = 0;
    std::thread worker([&] {
        std::this_thread::sleep_for(60ms);
        seenByWorker = Utils::getTimeSpace(start);
    });
    worker.join();
    EXPECT_GE(seenByWorker, 5u);
    EXPECT_GE(Utils::getTimeSpace(start), seenByWorker);
}

TEST(TickClock, RunsOnAcrossTheWrap) {
    G_timeTicks.runFrom(0xFFFFFFFE);
    std::this_thread::sleep_for(60ms);
    uint32_t now = G_timeTicks;
    G_timeTicks.run();
    EXPECT_LT(now, 100u);  // wrapped
    EXPECT_GE(now, 3u);
}

}  // namespace
