// Receiving-card jobs against the simulated cards: smart mapping, save and
// mapping enable, one at a time, each answer awaited with a bound.
#include <utility>

#include "tests/ledout/led_fixture.h"

namespace {

// Fixture for receiving-card jobs: ready() installs the cards and waits out the search, start_job
// or toggle_mapping_state begins a job, runJob steps one tick at a time until job_active() turns
// false, and progress records each percent the job reports together with the tick it arrived on.
class RcvJobsTest : public LedTest {
protected:
    void TearDown() override {
        // The sink captures this, so it is cleared before the base teardown and no later report
        // can reach this fixture's progress vector.
        fpga_manage::setJobProgressSink(nullptr);
        LedTest::TearDown();
    }
    // Brings the card up and lets the search count the declared cards.
    void ready(std::vector<int> perPort) {
        install(cards(perPort));
        ASSERT_TRUE(bringUp());
        // Two search passes plus a few ticks for answers, the same span the manager tests use, so
        // countInImage holds the declared counts before any job starts.
        run(2 * 81 + 5);
        for (size_t p = 0; p < perPort.size(); ++p)
            ASSERT_EQ(countInImage(static_cast<int>(p)), perPort[p]) << "port " << p;
        progress.clear();
        // The sink is set only after the search and the clear, so progress holds job reports
        // alone.
        fpga_manage::setJobProgressSink([this](int percent) {
            progress.push_back({G_timeTicks.load(), percent});
        });
    }
    // Runs cycles one tick apart until the job is over; the ticks it took,
    // or -1 when it was still running after `limit` ticks.
    int runJob(int limit = 20000) {
        for (int t = 0; t < limit; ++t) {
            // Checked before each tick: a job already over returns 0, and one that ends after the
            // n-th run returns n.
            if (!fpga.job_active()) return t;
            run(1);
        }
        return -1;
    }
    // Every field is narrowed by a cast, so rows and columns keep only their low 8 bits; for
    // example, 300 columns would become 44.
    static line_type layout(int port, int route, int rows, int columns, int w = 64, int h = 32,
                            int dx = 0, int dy = 0) {
        line_type l;
        l.port = static_cast<uint8_t>(port);
        l.route = static_cast<uint8_t>(route);
        l.rows = static_cast<uint8_t>(rows);
        l.columns = static_cast<uint8_t>(columns);
        l.width = static_cast<uint16_t>(w);
        l.height = static_cast<uint16_t>(h);
        l.xOffset = static_cast<uint16_t>(dx);
        l.yOffset = static_cast<uint16_t>(dy);
        return l;
    }
    bool map(const line_type& l) {
        fpga_manage::JobRequest r;
        r.kind = fpga_manage::kJobSmartMapping;
        r.layout = l;
        // Passes on start_job's answer, which is false while another job runs or the sending card
        // is down, as the later tests check.
        return fpga.start_job(r);
    }
    std::pair<int, int> ramPosition(int port, int card) {
        // The four bytes at 0x180 of the card's memory are read as two little-endian 16-bit
        // values; for example, {0x80, 0, 0, 0} gives (128, 0).
        Bytes b = board->fpga().port(port).memory(card, 0x180, 4);
        return {b[0] | (b[1] << 8), b[2] | (b[3] << 8)};
    }
    std::pair<int, int> adopted(int port, int card) {
        // This is the position the simulated card took from the adopt frame, as opposed to what
        // its memory holds.
        auto p = board->fpga().port(port).adoptedPosition(card);
        return {p.first, p.second};
    }
    std::vector<int> percents() const {
        std::vector<int> v;
        for (auto& p : progress) v.push_back(p.second);
        return v;
    }
    std::vector<std::pair<uint32_t, int>> progress;  // tick, percent
};

// Each route over a grid of 2 rows x 3 columns (cabinets 100 x 10, offset
// (5, 7)): the cabinet (column, row) of cards 0-5 in chain order, read back
// from the cards and as they adopted it.
TEST_F(RcvJobsTest, EveryRoutePutsTheCardsOfAPortWhereTheCableRuns) {
    using P = std::pair<int, int>;
    // Indexed by route number, so entry 0 stays empty. Each pair is (column, row); with 100 x 10
    // cabinets at offset (5, 7), card 0 of route 1 at (2, 1) is expected at (205, 17).
    const std::vector<P> expected[17] = {
        {},
        {{2, 1}, {1, 1}, {0, 1}, {0, 0}, {1, 0}, {2, 0}},  // 1
        {{0, 1}, {1, 1}, {2, 1}, {2, 0}, {1, 0}, {0, 0}},  // 2
        {{2, 0}, {1, 0}, {0, 0}, {0, 1}, {1, 1}, {2, 1}},  // 3
        {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}},  // 4
        {{2, 1}, {2, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}},  // 5
        {{2, 0}, {2, 1}, {1, 1}, {1, 0}, {0, 0}, {0, 1}},  // 6
        {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {2, 0}, {2, 1}},  // 7
        {{0, 1}, {0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 0}},  // 8
        {{2, 1}, {1, 1}, {0, 1}, {2, 0}, {1, 0}, {0, 0}},  // 9
        {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}},  // 10
        {{0, 1}, {1, 1}, {2, 1}, {0, 0}, {1, 0}, {2, 0}},  // 11
        {{2, 0}, {1, 0}, {0, 0}, {2, 1}, {1, 1}, {0, 1}},  // 12
        {{2, 1}, {2, 0}, {1, 1}, {1, 0}, {0, 1}, {0, 0}},  // 13
        {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}},  // 14
        {{0, 1}, {0, 0}, {1, 1}, {1, 0}, {2, 1}, {2, 0}},  // 15
        {{2, 0}, {2, 1}, {1, 0}, {1, 1}, {0, 0}, {0, 1}},  // 16
    };
    ready({0, 0, 6});
    for (int route = 1; route <= 16; ++route) {
        SCOPED_TRACE(testing::Message() << "route " << route);
        // Every route remaps the same six cards of port 2, so each pass overwrites the positions
        // of the one before.
        ASSERT_TRUE(map(layout(2, route, 2, 3, 100, 10, 5, 7)));
        ASSERT_GE(runJob(), 0);
        for (int k = 0; k < 6; ++k) {
            const P want{5 + 100 * expected[route][k].first, 7 + 10 * expected[route][k].second};
            EXPECT_EQ(ramPosition(2, k), want) << "card " << k;
            EXPECT_EQ(adopted(2, k), want) << "card " << k;
        }
    }
}

TEST_F(RcvJobsTest, SmartMappingReportsItsWayToTheEndAndSkipsTheIdleDuties) {
    ready({4, 3});
    const uint64_t otherPort = board->fpga().port(0).framesSeen();
    const uint64_t before = board->fpga().port(1).framesSeen();
    ASSERT_TRUE(map(layout(1, 10, 1, 3)));
    const int ticks = runJob();
    ASSERT_GE(ticks, 0);
    // 201 is the final wait after the adopt frame, checked again at the end of the test; 20 ticks
    // are left for the answers.
    EXPECT_LT(ticks, 201 + 20);  // every card, the adopt frame too, answered at once
    // Three positions and the adopt frame; no search reached any port meanwhile.
    EXPECT_EQ(board->fpga().port(1).framesSeen() - before, 4u);
    EXPECT_EQ(board->fpga().port(0).framesSeen(), otherPort);
    // Port 1 holds three cards, so the first three reports rise by 25 each. Then 75 is repeated,
    // followed by 90 and, after the last wait, 100.
    EXPECT_EQ(percents(), (std::vector<int>{25, 50, 75, 75, 90, 100}));
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.back().first - progress[progress.size() - 2].first, 201u);
    // The manager goes back to its idle duties.
    run(2 * 81 + 5);
    // Once the job is over, search frames reach port 0 again.
    EXPECT_GT(board->fpga().port(0).framesSeen(), otherPort);
}

TEST_F(RcvJobsTest, PortWithoutCardsEndsAfterTheLastWait) {
    ready({4, 0});
    ASSERT_TRUE(map(layout(1, 10, 2, 2)));
    EXPECT_LE(runJob(), 205);
    // With no cards to place, only the closing reports come, and they sit one 201-tick wait apart.
    EXPECT_EQ(percents(), (std::vector<int>{90, 100}));
    EXPECT_EQ(progress[1].first - progress[0].first, 201u);
}

TEST_F(RcvJobsTest, CardThatNeverAnswersCostsItsBoundAndTheJobGoesOn) {
    auto config = cards({4});
    config.outputs[0].faults.silentCard = 1;
    install(config);
    ASSERT_TRUE(bringUp());
    run(2 * 81 + 5);
    ASSERT_EQ(countInImage(0), 4);
    ASSERT_TRUE(map(layout(0, 10, 2, 2, 10, 10)));
    const int ticks = runJob();
    ASSERT_GE(ticks, 0);
    // The silent card costs its answer bound of over 1200 ticks. The job still ends within that
    // bound, plus the 201-tick final wait and some slack.
    EXPECT_GT(ticks, 1200);
    EXPECT_LT(ticks, 1200 + 201 + 50);
    // The silent card took its position all the same; the others answered.
    EXPECT_EQ(ramPosition(0, 1), std::make_pair(10, 0));
    EXPECT_EQ(adopted(0, 3), std::make_pair(10, 10));
    // The next job runs.
    fpga_manage::JobRequest save;
    save.kind = fpga_manage::kJobSave;
    EXPECT_TRUE(fpga.start_job(save));
    EXPECT_GE(runJob(), 0);
    EXPECT_EQ(board->fpga().port(0).savedCount(3), 1);
}

TEST_F(RcvJobsTest, SendingCardRestartingUnderAJobEndsItAndTheNextOneRuns) {
    ready({6});
    ASSERT_TRUE(map(layout(0, 14, 3, 2, 10, 10)));
    run(4);  // a few cards done
    // The reset arrives mid-job. The job ends within two ticks and its last report is still 100.
    fpga.reset_fpga_rst(0);
    EXPECT_LE(runJob(), 2);
    EXPECT_EQ(percents().back(), 100);  // the ring closes
    fpga_manage::JobRequest save;
    save.kind = fpga_manage::kJobSave;
    EXPECT_FALSE(fpga.start_job(save));  // not while it is down

    ASSERT_TRUE(bringUp());
    run(2 * 81 + 5);
    ASSERT_EQ(countInImage(0), 6);
    ASSERT_TRUE(map(layout(0, 14, 3, 2, 10, 10)));
    ASSERT_GE(runJob(), 0);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(adopted(0, k), std::make_pair(10 * (k / 3), 10 * (k % 3))) << "card " << k;
}

TEST_F(RcvJobsTest, CardsPastTheGridKeepTheirPosition) {
    ready({5});
    ASSERT_TRUE(map(layout(0, 10, 1, 3)));
    ASSERT_GE(runJob(), 0);
    // Card 2 is the last one in the 1 x 3 grid, at column 2 with the default 64-wide cabinet,
    // giving 128. Cards 3 and 4 lie past the grid and keep zero.
    EXPECT_EQ(ramPosition(0, 2), std::make_pair(128, 0));
    EXPECT_EQ(ramPosition(0, 3), std::make_pair(0, 0));  // never written
    EXPECT_EQ(board->fpga().port(0).memory(3, 0x180, 4).size(), 4u);
}

TEST_F(RcvJobsTest, SaveSendsOneFramePerPortWithCards) {
    ready({0, 2, 0, 0, 3, 0});
    std::vector<uint64_t> before;
    for (int p = 0; p < 6; ++p) before.push_back(board->fpga().port(p).framesSeen());
    fpga_manage::JobRequest save;
    save.kind = fpga_manage::kJobSave;
    ASSERT_TRUE(fpga.start_job(save));
    ASSERT_GE(runJob(), 0);
    for (int p = 0; p < 6; ++p)
        EXPECT_EQ(board->fpga().port(p).framesSeen() - before[static_cast<size_t>(p)],
                  p == 1 || p == 4 ? 1u : 0u)
            << "port " << p;
    // Each of port 4's three cards records exactly one save.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(board->fpga().port(4).savedCount(c), 1);
    ASSERT_GE(progress.size(), 2u);
    // A save reports 95, then 100 once the closing 201-tick wait has passed.
    EXPECT_EQ(progress[progress.size() - 2].second, 95);
    EXPECT_EQ(progress.back().second, 100);
    EXPECT_EQ(progress.back().first - progress[progress.size() - 2].first, 201u);
}

TEST_F(RcvJobsTest, MappingStateTogglesEveryCardAndOneJobRunsAtATime) {
    ready({2, 0, 1});
    ASSERT_TRUE(fpga.toggle_mapping_state());
    // While the first toggle is still running, both a second toggle and a mapping job are refused.
    EXPECT_FALSE(fpga.toggle_mapping_state());  // the first has not ended
    EXPECT_FALSE(map(layout(0, 10, 1, 2)));
    ASSERT_GE(runJob(), 0);
    // After the first toggle, bit 0x80 of register 0 is set and every found card's register reads
    // 9. The second toggle clears both.
    EXPECT_TRUE(board->fpga().reg(0) & 0x80);
    for (auto [port, card] : {std::pair{0, 0}, {0, 1}, {2, 0}})
        EXPECT_EQ(board->fpga().port(port).reg(card, 1, 3), 9);

    ASSERT_TRUE(fpga.toggle_mapping_state());
    ASSERT_GE(runJob(), 0);
    EXPECT_FALSE(board->fpga().reg(0) & 0x80);
    EXPECT_EQ(board->fpga().port(0).reg(1, 1, 3), 0);
}

TEST_F(RcvJobsTest, KindsWithoutAStepMachineAreRefused) {
    ready({1});
    for (uint8_t kind : {0, 2, 5, 6, 7}) {
        fpga_manage::JobRequest r;
        r.kind = kind;
        EXPECT_FALSE(fpga.start_job(r)) << int(kind);
    }
    // None of the refused kinds leaves a job active.
    EXPECT_FALSE(fpga.job_active());
}

}  // namespace
