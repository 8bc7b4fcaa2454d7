// The run-time record in the sending card's flash: counting, the record
// layout, restarts and the repair of a half-written copy.
#include <atomic>
#include <future>
#include <thread>

#include "ledout/clock_record_run.h"
#include "protocol/message_deal.h"
#include "tests/ledout/led_fixture.h"

namespace {

class ClockRecordTest : public LedTest {
protected:
    clock_record_run& rec = clock_record_run::instance();
    void minutes(int n) {
        for (int i = 0; i < n; ++i) {
            G_timeTicks.advance(clock_record_run::kMinuteTicks);
            rec.clock_record_deal();
        }
    }
    Bytes window(uint32_t address, size_t n) {
        Bytes b(n);
        board->fpgaFlash(0).peek(address - clock_record_run::kWindowShift, b.data(), n);
        return b;
    }
    void restart() {
        install(cards({1}));
        rec.clock_record_init();
    }
};

TEST_F(ClockRecordTest, FreshFlashGetsSignatureAndNoGroupBeforeHalfAnHour) {
    rec.clock_record_init();
    EXPECT_EQ(window(0x480000, 3), (Bytes{0xAA, 0x5A, 0xA5}));
    minutes(29);
    EXPECT_EQ(g_clock_record.group_state, 1);
    EXPECT_EQ(window(0x481000, 1), Bytes{0xFF});
    EXPECT_EQ(rec.totalMinutes(), 29u);
    minutes(1);
    EXPECT_EQ(window(0x481000, 1), Bytes{0xAA});
    EXPECT_EQ(window(0x482000, 1), Bytes{0xAA});
    EXPECT_EQ(window(0x483000, 1), Bytes{0xAA});  // its sequence entry
}

TEST_F(ClockRecordTest, FiftyMinutesAreStoredAndSurviveARestart) {
    rec.clock_record_init();
    minutes(50);
    Bytes steps = {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0xFD, 0xFF};
    EXPECT_EQ(window(0x481000 + 48, 8), steps);
    EXPECT_EQ(window(0x482000 + 48, 8), steps);
    message_deal::Time_to_RAM();
    const uint8_t* ext = fpga_manage::MCU_RAM_EXTEND;
    EXPECT_EQ(ext[76] | (ext[77] << 8), 50);  // all runs
    EXPECT_EQ(ext[80] | (ext[81] << 8), 50);  // this run
    EXPECT_EQ(Bytes(ext + 88, ext + 95), Bytes(g_clock_record.start, g_clock_record.start + 7));
    restart();
    EXPECT_EQ(g_clock_record.accumulated, 50u);
    minutes(1);
    message_deal::Time_to_RAM();
    EXPECT_EQ(ext[76] | (ext[77] << 8), 51);
    EXPECT_EQ(ext[80] | (ext[81] << 8), 1);
    // The next run goes on from there, in the next group.
    minutes(40);
    EXPECT_EQ(window(0x481000 + 512, 1), Bytes{0xAA});
    EXPECT_EQ(rec.totalMinutes(), 90u);
    restart();
    EXPECT_EQ(g_clock_record.accumulated, 90u);
}

// A PC tool reads the operating time on its link's thread while the manager
// thread counts: every read shows one moment of the record (under
// ThreadSanitizer a record read while it is written fails this case).
TEST_F(ClockRecordTest, OperatingTimeIsReadWhileTheManagerThreadCounts) {
    rec.clock_record_init();
    std::promise<void> reading;
    std::atomic<bool> done{false};
    std::thread manager([&] {
        reading.get_future().wait();
        minutes(600);
        done = true;
    });
    const uint8_t* ext = fpga_manage::MCU_RAM_EXTEND;
    auto le32 = [](const uint8_t* p) {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    };
    uint32_t last = 0;
    bool ordered = true;
    for (int reads = 0; reads == 0 || !done; ++reads) {
        message_deal::Time_to_RAM();
        if (reads == 0) reading.set_value();
        uint32_t all = le32(ext + 76), run = le32(ext + 80);
        ordered = ordered && all == run && run >= last;  // a fresh flash: all runs is this run
        last = run;
    }
    manager.join();
    EXPECT_TRUE(ordered);
    message_deal::Time_to_RAM();
    EXPECT_EQ(le32(ext + 80), 600u);
}

TEST_F(ClockRecordTest, HalfWrittenCopyIsRepairedFromTheCompleteOne) {
    rec.clock_record_init();
    minutes(36);
    // Power cut after copy A took a step byte that copy B did not.
    Bytes step = {0xD5};
    clock_record_run::ExFlash_WR(0x481000 + 48 + 4, step.data(), 1);
    ASSERT_NE(window(0x481000, 512), window(0x482000, 512));
    restart();
    EXPECT_EQ(window(0x481000, 512), window(0x482000, 512));
    EXPECT_EQ(g_clock_record.accumulated, 36u + 2u);
}

}  // namespace
