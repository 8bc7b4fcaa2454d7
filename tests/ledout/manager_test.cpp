// The sending-card manager against the simulated board: bring-up, card
// search and port state, requests, and the faults of the FPGA.
#include <chrono>
#include <thread>

#include "core/utils.h"
#include "hal/sim/canvas_renderer.h"
#include "hal/sim/fpga_configuration.h"
#include "protocol/device_values.h"
#include "tests/ledout/led_fixture.h"
#include "tests/protocol/request.h"
#include "video/c331_manage.h"

namespace {

class ManagerTest : public LedTest {
protected:
    std::vector<uint16_t> imageCounts() {
        std::vector<uint16_t> v;
        for (int p = 0; p < 6; ++p) v.push_back(countInImage(p));
        return v;
    }
    std::vector<uint16_t> fpgaCounts() {
        std::vector<uint16_t> v;
        for (int p = 0; p < 6; ++p) v.push_back(countInFpga(p));
        return v;
    }
    // Two search passes (both orders of every port pair) and their answers.
    void searchTwice() { run(2 * 81 + 5); }
    // Runs `ticks` as the thread does: each cycle after the wait the manager
    // asks for. Returns the number of cycles.
    int runPaced(uint32_t ticks) {
        int cycles = 0;
        for (uint32_t t = 0; t < ticks; ++cycles) {
            uint32_t wait = fpga.ticksToNextPass();
            G_timeTicks.advance(wait);
            t += wait;
            fpga.fpga_manage_deal();
        }
        return cycles;
    }
};

TEST_F(ManagerTest, BringUpReachesRunningAndLoadsTheCard) {
    ASSERT_TRUE(bringUp());
    EXPECT_EQ(fpga.MCU_REG_func[0][fpga_manage::kRegState], 3);
    EXPECT_EQ(fpga.power_up_step[0], 7);
    EXPECT_EQ(fpga.link_check_step[0], 18);
    // The parameter image went to bank 1, with the port numbers filled in.
    EXPECT_EQ(board->fpga().ram(1, 276, 6), (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(board->fpga().ram(1, 0, 8), Bytes(fpga_manage::RAM1, fpga_manage::RAM1 + 8));
    Bytes uid(8);
    fpga.drv()->FPGA_SPI_FLASH_SSTF016B_RD_UID(2, uid.data());
    for (int i = 0; i < 8; ++i) EXPECT_EQ(board->fpga().reg(32 + i), uid[i]);
    EXPECT_NE(fpga.device_id, 0u);
    EXPECT_TRUE(board->fpga().reg(3) & 0x20);  // output enabled at the end of the link check
    EXPECT_EQ(fpga.get_wlan_state(), 0x2B);    // ports 0, 1, 3, 5 have cards
}

TEST_F(ManagerTest, SearchFindsExactlyTheDeclaredCardsPerPort) {
    struct Case {
        std::vector<int> declared;
    } cases[] = {{{4, 2, 0, 1, 0, 3}},
                 {{0, 0, 0, 0, 0, 0}},
                 {{1, 1, 1, 1, 1, 1}},
                 {{4094, 0, 0, 4094, 7, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.declared));
        install(cards(c.declared));
        ASSERT_TRUE(bringUp());
        searchTwice();
        std::vector<uint16_t> expected(c.declared.begin(), c.declared.end());
        EXPECT_EQ(imageCounts(), expected);
        EXPECT_EQ(fpgaCounts(), expected);
        for (int p = 0; p < 6; ++p)
            EXPECT_EQ(fpga.port_status[p], std::min(c.declared[static_cast<size_t>(p)], 255));
    }
}

TEST_F(ManagerTest, CardsRemovedAtRunTimeAreNoticed) {
    ASSERT_TRUE(bringUp());
    searchTwice();
    ASSERT_EQ(imageCounts(), (std::vector<uint16_t>{4, 2, 0, 1, 0, 3}));

    board->fpga().setCards(5, 0);  // cable pulled: the link bit drops at once
    run(2);
    EXPECT_EQ(countInImage(5), 0);
    EXPECT_EQ(countInFpga(5), 0);
    EXPECT_EQ(fpga.port_status_word & 0x20, 0);

    board->fpga().setCards(0, 1);  // three cards taken off the chain
    hal::sim::CardFaults silent;
    silent.dropEvery = 1;
    board->fpga().port(3).setFaults(silent);  // the chain still links but never answers
    searchTwice();
    searchTwice();
    EXPECT_EQ(imageCounts(), (std::vector<uint16_t>{1, 2, 0, 0, 0, 0}));

    board->fpga().setCards(5, 2);  // plugged back
    board->fpga().port(3).setFaults({});
    searchTwice();
    EXPECT_EQ(imageCounts(), (std::vector<uint16_t>{1, 2, 0, 1, 0, 2}));
}

TEST_F(ManagerTest, IdleManagerSleepsUntilItsNextDutyAndStillFollowsTheCards) {
    g_fpga_c331_start = 1;  // the scaler runs
    ASSERT_TRUE(bringUp());
    searchTwice();
    // Idle, it wakes for the link watch (every 10 ticks) and the search (80),
    // not on every tick.
    EXPECT_LT(runPaced(800), 200);
    EXPECT_GT(fpga.ticksToNextPass(), 1u);

    board->fpga().setCards(5, 0);  // cable pulled
    runPaced(fpga_manage::kLinkWatchTicks + 1);
    EXPECT_EQ(fpga.port_status_word & 0x20, 0);
    EXPECT_EQ(countInImage(5), 0);
    board->fpga().setCards(5, 2);  // plugged back: counted by the next searches
    runPaced(2 * fpga_manage::kSearchPeriodTicks + fpga_manage::kLinkWatchTicks);
    EXPECT_EQ(imageCounts(), (std::vector<uint16_t>{4, 2, 0, 1, 0, 2}));

    // A sequence counted in ticks, or an awaited answer, brings the one-tick pace back.
    g_set_led_para = 1;
    g_set_led_setup = 0;
    EXPECT_EQ(fpga.ticksToNextPass(), 1u);
    runPaced(60);
    EXPECT_EQ(g_set_led_para, 0);
    Bytes frame = {0x01, 0x00, 0x10, 0xF0, 0x10, 0, 1, 1, 0, 0x05};
    frame.push_back(Utils::BCC(frame.data(), frame.size()));
    pthread_mutex_lock(&fpga.passby_mutex);
    ASSERT_EQ(fpga.Dealwith1_PC_to_eth(frame.size(), frame.data()), 1);
    pthread_mutex_unlock(&fpga.passby_mutex);
    EXPECT_EQ(fpga.ticksToNextPass(), 1u);
    g_fpga_c331_start = 0;
}

TEST_F(ManagerTest, SilentFpgaStaysInTheFirstStepAndNothingHangs) {
    auto config = cards({4});
    config.fpga.silent = true;
    install(config);
    run(600);
    EXPECT_EQ(fpga.power_up_step[0], 1);
    EXPECT_EQ(fpga.get_fpga_status(), 0);
    // Requests made meanwhile stay pending.
    g_set_led_para = 1;
    run(50);
    EXPECT_EQ(g_set_led_para, 1);
    g_set_led_para = 0;
}

TEST_F(ManagerTest, TrainingErrorResetsTwiceThenCarriesOn) {
    board->fpga().forceBits(22, 0x08, 0);
    for (int i = 0; i < 3000 && fpga.power_up_step[0] < 3; ++i) run(1);
    EXPECT_EQ(board->fpga().resets(), 2);
    EXPECT_GE(fpga.power_up_step[0], 3);
    board->fpga().forceBits(22, 0, 0);
    EXPECT_TRUE(bringUp());
}

TEST_F(ManagerTest, ResetOfARunningCardHoldsTheLineTwoSecondsThenBringsItUpAgain) {
    using namespace hal::soc::pads;
    ASSERT_TRUE(bringUp());
    int resets = board->fpga().resets();
    g_set_led_para = 2;  // the LED set-up asks for a reset
    run(1);
    ASSERT_TRUE(board->pads().asserted(kFpga0Rst));
    EXPECT_EQ(fpga.get_fpga_status(), 0);  // nothing talks to a card held in reset
    int heldTicks = 0;
    while (board->pads().asserted(kFpga0Rst) && heldTicks < 1000) {
        EXPECT_TRUE(board->fpga().inReset());
        run(1);
        ++heldTicks;
    }
    EXPECT_EQ(heldTicks, 201);  // released once more than 200 ticks have passed
    EXPECT_FALSE(board->fpga().inReset());
    EXPECT_EQ(board->fpga().resets(), resets + 1);
    EXPECT_EQ(fpga.get_fpga_status(), 0);
    EXPECT_TRUE(bringUp());  // and the bring-up runs again
}

TEST_F(ManagerTest, VideoLinkThatNeverLocksGivesUpResettingAfterAHundredAttempts) {
    auto config = cards({4});
    config.fpga.videoPresent = false;
    install(config);
    // Each attempt polls (attempts + 1) x 20 times, one poll per 11 ticks: the
    // fall-back comes after about 3.2 hours of the card's time.
    int cycles = 0;
    while (fpga.link_check_step[0] != 7 && cycles < 200000) {
        run(1, 11);
        ++cycles;
    }
    EXPECT_EQ(int(fpga.link_check_step[0]), 7) << "after " << board->fpga().resets() << " resets";
    EXPECT_EQ(board->fpga().resets(), 101);
    // No picture to measure: it stays in the measuring step, resetting no more.
    run(2000, 11);
    EXPECT_EQ(int(fpga.link_check_step[0]), 7);
    EXPECT_EQ(board->fpga().resets(), 101);
}

TEST_F(ManagerTest, StartUpdateReloadsTheLogicAndBringsTheCardUpAgain) {
    ASSERT_TRUE(bringUp());
    int resets = board->fpga().resets();
    hal::sim::FpgaBehaviour slower;
    slower.reloadMs = 50;
    board->fpga().setBehaviour(slower);
    // What the flash holds now.
    uint8_t newer[4] = {slower.version[0], slower.version[1], slower.version[2], 33};
    board->fpgaFlash(0).poke(0, hal::sim::fpga_configuration::make(newer, 0x1000));
    // What a tool reads: version register 31 and the firmware state in the
    // version answer, the "updating" flag in the device values.
    struct Seen {
        uint8_t version, state, updating;
    };
    auto seen = [] {
        Request version = Request::card(0x82);
        version.send();
        return Seen{version.at(19), version.at(22), DeviceValues::build()[0x3F]};
    };

    Request update = Request::card(0x84);
    ASSERT_EQ(update.send(), 1);
    EXPECT_EQ(update.status(), 0);
    EXPECT_TRUE(board->fpga().reloading());
    run(1);
    EXPECT_EQ(fpga.get_fpga_status(), 0);
    EXPECT_EQ(int(seen().state), 0x02);
    EXPECT_EQ(int(seen().updating), 1);
    // The bring-up waits for the logic, then runs again.
    int cycles = 0;
    while ((fpga.firmware_state & 0x02) && cycles < 5000) {
        if (board->fpga().reloading()) {
            EXPECT_LE(int(fpga.power_up_step[0]), 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        run(1);
        ++cycles;
    }
    EXPECT_EQ(board->fpga().reloads(), 1);
    EXPECT_EQ(board->fpga().resets(), resets);  // reloaded by itself, not reset
    Seen after = seen();
    EXPECT_EQ(int(after.state), 0);
    EXPECT_EQ(int(after.updating), 0);
    EXPECT_EQ(int(after.version), 33);
    EXPECT_EQ(board->fpga().ram(1, 276, 6), (Bytes{1, 2, 3, 4, 5, 6}));  // parameters again
    EXPECT_TRUE(bringUp());
}

TEST_F(ManagerTest, StoredParameterBlockIsUsedOnlyWithItsMarker) {
    struct Case {
        uint8_t marker;
        bool stored;
    } cases[] = {{0xAA, true}, {0x55, false}, {0xFF, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.marker));
        install(cards({1}));
        Bytes block(4 + 1 + 1024, 0x11);
        block[4] = c.marker;
        fpga_drv& drv = *fpga.drv();
        ASSERT_EQ(drv.FPGA_SPI_FLASH_VBYONE_ERASE(2, 0x308, 0, 1), 1);
        ASSERT_EQ(drv.FPGA_SPI_FLASH_VBYONE_WRITE(2, 0x308000, block.data(), 1025), 1);
        ASSERT_TRUE(bringUp());
        Bytes head = board->fpga().ram(1, 0, 4);
        if (c.stored) {
            EXPECT_EQ(head, Bytes(4, 0x11));
            EXPECT_EQ(board->fpga().ram(1, 100, 1), Bytes{0});  // counts start from the search
        } else {
            EXPECT_EQ(head, Bytes(fpga_manage::RAM1, fpga_manage::RAM1 + 4));
            EXPECT_EQ(board->fpga().ram(1, 296, 4), (Bytes{0x76, 0x05, 0xD2, 0x01}));
            EXPECT_EQ(board->fpga().ram(1, 12, 4), (Bytes{0x00, 0x05, 0x00, 0x02}));
        }
    }
}

TEST_F(ManagerTest, ScreenRequestWaitsForTheRunningCardThenApplies) {
    g_set_led_para = 1;
    g_set_led_setup = 0;
    run(50);
    EXPECT_EQ(g_set_led_para, 1);  // not running yet
    ASSERT_TRUE(bringUp());
    run(1);
    EXPECT_TRUE(board->fpga().reg(0) & 0x04);  // blanked while the layout changes
    run(60);
    EXPECT_FALSE(board->fpga().reg(3) & 0x20);
    EXPECT_EQ(g_set_led_para, 0);
}

// The application's own path from the screen black word of the image to
// the LEDs: the scaler's pass notices the word, the sending card's manager
// sets the FPGA's black bit, and the LED screen (the canvas picture) goes
// black; clearing the word brings the picture back.
TEST_F(ManagerTest, ScreenBlackWordBlanksTheLedScreen) {
    ASSERT_TRUE(bringUp());
    c331_manage* scaler = c331_manage::pInstance();
    scaler->resetState();
    scaler->start_state = 0;
    for (int i = 0; i < 6; ++i) scaler->startStep();
    ASSERT_EQ(scaler->start_state.load(), c331_manage::kRunning);
    ram.set(ImageMap::kScreenState, 0);
    ram.set(ImageMap::kTestPattern, 1);  // a pattern over the whole window: no source needed
    scaler->c331managerdeal(1);
    auto middle = [&] {
        const QImage screen = hal::sim::renderCanvas(*board);
        return screen.pixel(screen.width() / 2, screen.height() / 2);
    };
    const QRgb shown = middle();
    ASSERT_NE(shown, 0xFF000000u);
    for (uint16_t black : {1, 0, 1, 0}) {
        SCOPED_TRACE(black ? "screen black" : "screen shown");
        ram.set(ImageMap::kScreenState, black);
        scaler->c331managerdeal(1);
        run(2);
        EXPECT_EQ((board->fpga().reg(0) & 0x04) != 0, black == 1);
        EXPECT_EQ(middle(), black ? 0xFF000000u : shown);
    }
    ram.set(ImageMap::kTestPattern, 0);
    scaler->c331managerdeal(1);
}

// A new canvas ends in a reset of the sending card. While its reset line is
// held it answers nothing (registers read all ones): nothing may take those
// reads for its state, and once up again it runs and searches as before.
TEST_F(ManagerTest, CanvasChangeResetLeavesTheCardRunningAgain) {
    ASSERT_TRUE(bringUp());
    searchTwice();
    g_set_led_para = 1;
    g_set_led_setup = 0;
    run(50);
    ASSERT_EQ(g_set_led_para, 0);  // screen blanked for the change
    g_set_led_para = 2;            // the scaler has the new canvas
    run(1);
    EXPECT_EQ(fpga.get_fpga_status(), 0);
    EXPECT_FALSE(fpga.unitReady(0));
    ASSERT_TRUE(bringUp());
    board->fpga().setCards(0, 2);
    searchTwice();
    EXPECT_EQ(countInImage(0), 2);
    EXPECT_EQ(fpga.get_fpga_status(), 1);
}

TEST_F(ManagerTest, LostVersionRestartsTheBringUp) {
    ASSERT_TRUE(bringUp());
    board->fpga().forceBits(22, 0x40, 0);
    board->fpga().forceBits(31, 0, 0xFF);  // the logic lost its configuration
    board->fpga().setCards(1, 3);          // any interrupt will do
    run(3);
    EXPECT_EQ(fpga.get_fpga_status(), 0);
    board->fpga().forceBits(22, 0, 0);
    board->fpga().forceBits(31, 0, 0);
    EXPECT_TRUE(bringUp());
}

}  // namespace
