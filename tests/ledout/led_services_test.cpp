// Brightness, on/off times, the command mailbox and the date, against the
// simulated board: what reaches register 6 and the screen switch, what is
// stored in the sending card's flash, what the shell is asked to run.
#include "ledout/led_services.h"

#include <cstring>

#include "hal/sim/function_card.h"
#include "tests/ledout/led_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A mailbox command: header, then the payload from byte 8.
Bytes command(uint8_t code, uint8_t store, Bytes payload) {
    Bytes c = {0xAA,
               code,
               store,
               0,
               0,
               0,
               static_cast<uint8_t>(payload.size()),
               static_cast<uint8_t>(payload.size() >> 8)};
    for (uint8_t b : payload) c.push_back(b);
    return c;
}

Bytes brightness(uint8_t mode, uint8_t level, uint8_t store = 0x00) {
    return command(3, store, {mode, level});
}

Bytes table(uint8_t mode, const Bytes& levels, uint8_t store = 0xAA) {
    Bytes p = {mode};
    for (uint8_t b : levels) p.push_back(b);
    return command(3, store, p);
}

Bytes schedule(std::vector<std::array<uint8_t, 4>> entries, uint8_t count, uint8_t store = 0xAA) {
    Bytes p = {count};
    for (const auto& e : entries)
        for (uint8_t b : e) p.push_back(b);
    return command(2, store, p);
}

hal::ClockTime at(int hour, int minute, int second = 0, int day = 7) {
    return {2024, 5, day, hour, minute, second};
}

class LedServicesTest : public LedTest {
protected:
    void SetUp() override {
        LedTest::SetUp();
        ASSERT_TRUE(bringUp());
        run(200);  // the first search passes: the ports' links and counts are known
    }

    // The PC tool's way: the command into the mailbox, then register 2 bit 2.
    void post(const Bytes& c) {
        {
            std::lock_guard<std::recursive_mutex> lock(fpga.images_mutex);
            std::memset(fpga_manage::MCU_RAM_CMD, 0, 64);
            std::memcpy(fpga_manage::MCU_RAM_CMD, c.data(), std::min<size_t>(c.size(), 1024));
        }
        fpga.write_to_register(2, 0x04, 0x04, 0);
    }
    Bytes flash(uint32_t address, size_t n) {
        Bytes b(n);
        board->fpgaFlash().peek(address, b.data(), n);
        return b;
    }
    uint8_t reg6() { return board->fpga().reg(6); }
    bool blank() { return board->fpga().reg(0) & 0x04; }
    // Manager cycles with the clock of the board at `t`: the time is read
    // again (every 26 ticks) and the idle duties run.
    void runAt(const hal::ClockTime& t, int cycles = 3) {
        board->clock().set(t);
        run(cycles, 30);
    }
    // Brightness task passes (one every 1000 ticks).
    void taskPasses(int n) { run(n, led_services::kTaskPeriodTicks); }

    led_services& services = led_services::instance();
};

TEST(BrightnessRules, LevelToRegisterAndHalfHourIndex) {
    struct {
        uint8_t mode, level, out;
    } levels[] = {{0, 16, 0xFF}, {0, 1, 0x0F},  {0, 8, 0x7F},   {1, 16, 0xFF},
                  {2, 1, 0x0F},  {16, 0, 0x00}, {16, 200, 200}, {17, 255, 255}};
    for (const auto& c : levels)
        EXPECT_EQ(led_services::output(c.mode, c.level), c.out)
            << "mode " << int(c.mode) << " level " << int(c.level);
    struct {
        int hour, minute, index;
    } halves[] = {{0, 0, 0},   {0, 29, 0},   {0, 30, 1},   {11, 59, 23},
                  {12, 0, 24}, {23, 29, 46}, {23, 30, 47}, {23, 59, 47}};
    for (const auto& c : halves)
        EXPECT_EQ(led_services::halfHourIndex(c.hour, c.minute), c.index)
            << c.hour << ":" << c.minute;
}

// The percent the panel and the PC set and the 8-bit level the sending card
// holds: every percent comes back as itself.
TEST(BrightnessRules, EveryPercentComesBackAsItself) {
    for (uint32_t p = 0; p <= 100; ++p)
        EXPECT_EQ(led_services::levelToPercent(led_services::percentToLevel(p)), p);
    struct {
        uint32_t percent;
        uint8_t level;
    } cases[] = {{0, 0},    {1, 3},    {40, 102},  {50, 128},
                 {73, 186}, {99, 252}, {100, 255}, {150, 255}};
    for (const auto& c : cases) EXPECT_EQ(led_services::percentToLevel(c.percent), c.level);
    EXPECT_EQ(led_services::levelToPercent(0x40), 25u);
    EXPECT_EQ(led_services::levelToPercent(0x0F), 6u);
}

TEST(BoardTimeRules, BcdDigitsAndTheDateCommand) {
    for (int v = 0; v < 256; ++v) {
        int out = -1;
        const bool digits = (v >> 4) <= 9 && (v & 15) <= 9;
        EXPECT_EQ(BoardTime::fromBcd(static_cast<uint8_t>(v), &out), digits) << v;
        if (digits) {
            EXPECT_EQ(out, (v >> 4) * 10 + (v & 15));
        }
    }
    struct {
        const char* name;
        Bytes bcd;
        const char* command;  // empty: refused
    } cases[] = {
        {"example",
         {0x24, 0x20, 0x05, 0x07, 0x09, 0x30, 0x00},
         "date \"2024-5-7 9:30:0\";hwclock -wu"},
        {"all twos digits",
         {0x99, 0x20, 0x12, 0x31, 0x23, 0x59, 0x59},
         "date \"2099-12-31 23:59:59\";hwclock -wu"},
        {"leap day",
         {0x24, 0x20, 0x02, 0x29, 0x00, 0x00, 0x00},
         "date \"2024-2-29 0:0:0\";hwclock -wu"},
        {"bad year", {0x2A, 0x20, 0x05, 0x07, 0x09, 0x30, 0x00}, ""},
        {"bad century", {0x24, 0xB0, 0x05, 0x07, 0x09, 0x30, 0x00}, ""},
        {"bad month", {0x24, 0x20, 0x0C, 0x07, 0x09, 0x30, 0x00}, ""},
        {"bad day", {0x24, 0x20, 0x05, 0xF7, 0x09, 0x30, 0x00}, ""},
        {"bad hour", {0x24, 0x20, 0x05, 0x07, 0x0A, 0x30, 0x00}, ""},
        {"bad minute", {0x24, 0x20, 0x05, 0x07, 0x09, 0x3F, 0x00}, ""},
        {"bad second", {0x24, 0x20, 0x05, 0x07, 0x09, 0x30, 0xE0}, ""},
        {"month 13", {0x24, 0x20, 0x13, 0x07, 0x09, 0x30, 0x00}, ""},
        {"no 29 February", {0x23, 0x20, 0x02, 0x29, 0x09, 0x30, 0x00}, ""},
        {"hour 24", {0x24, 0x20, 0x05, 0x07, 0x24, 0x00, 0x00}, ""},
        {"minute 60", {0x24, 0x20, 0x05, 0x07, 0x09, 0x60, 0x00}, ""},
    };
    for (const auto& c : cases) {
        QString why;
        EXPECT_EQ(BoardTime::dateCommand(c.bcd.data(), &why).toStdString(), c.command) << c.name;
        EXPECT_EQ(why.isEmpty(), *c.command != '\0') << c.name;
    }
}

TimeRealType clock(int day, int hour, int minute) {
    TimeRealType t;
    t.year = 2024;
    t.month = 5;
    t.day = static_cast<uint8_t>(day);
    t.hour = static_cast<uint8_t>(hour);
    t.minute = static_cast<uint8_t>(minute);
    return t;
}

// Every time passed since the previous look fires once, in the order the
// times came: a look that comes late (the manager busy with a PC tool or a
// card job) loses nothing, and the screen ends as the latest time says.
TEST(OnOffRules, EveryTimePassedSinceTheLastLookFiresOnceInOrder) {
    OnOffSchedule s;
    // Six entries: only four are taken.
    Bytes six = schedule({{0x08, 0x00, 0x22, 0x00},
                          {0x08, 0x01, 0x22, 0x01},
                          {0x08, 0x02, 0x22, 0x02},
                          {0x23, 0x59, 0x00, 0x00},
                          {0x09, 0x00, 0x09, 0x01},
                          {0x10, 0x00, 0x10, 0x01}},
                         6);
    ASSERT_TRUE(s.load(six.data(), six.size()));
    EXPECT_EQ(s.count(), 4);
    EXPECT_EQ(s.entry(3).onHour, 23);
    EXPECT_EQ(s.entry(3).onMinute, 59);
    std::vector<int> seen;
    struct {
        int day, hour, minute;
        std::vector<int> statuses;
    } steps[] = {
        {7, 8, 0, {1}},     // the first look fires its own minute
        {7, 8, 0, {}},      // once
        {7, 9, 0, {1, 1}},  // 08:01 and 08:02 passed unseen: fired late
        {7, 9, 1, {}},      // the fifth entry was dropped
        {7, 22, 1, {0, 0}},
        {7, 23, 59, {0, 1}},
        {7, 23, 59, {}},
        {8, 0, 0, {0}},  // a new day
        {8, 0, 0, {}},
        {8, 8, 1, {1, 1}},
        {9, 8, 1, {1, 0, 0, 0, 1, 0, 1, 1}},  // a day unseen: each time once, in order
        {9, 7, 0, {}},                        // the clock set back: nothing
        {9, 8, 2, {1, 1, 1}},                 // until it passes the times again
    };
    for (const auto& step : steps) {
        seen.clear();
        s.run(clock(step.day, step.hour, step.minute), [&](int status) { seen.push_back(status); });
        EXPECT_EQ(seen, step.statuses) << step.day << " " << step.hour << ":" << step.minute;
    }
}

TEST(OnOffRules, WhatTheLatestTimeSays) {
    OnOffSchedule s;
    EXPECT_EQ(s.stateAt(clock(7, 12, 0)), OnOffSchedule::Says::Nothing);
    Bytes night = schedule({{0x08, 0x00, 0x22, 0x00}, {0x12, 0x00, 0x12, 0x00}}, 2);
    ASSERT_TRUE(s.load(night.data(), night.size()));
    using S = OnOffSchedule::Says;
    struct {
        int hour, minute;
        S says;
    } cases[] = {{7, 59, S::Blanked},  {8, 0, S::Shown},    {11, 59, S::Shown},
                 {12, 0, S::Blanked},  // on and off in one minute: off, as fired
                 {21, 59, S::Blanked}, {22, 0, S::Blanked}, {23, 30, S::Blanked}};
    for (const auto& c : cases)
        EXPECT_EQ(s.stateAt(clock(7, c.hour, c.minute)), c.says) << c.hour << ":" << c.minute;
}

// Commands that must not be acted on: refused with a log line, no flash
// sector touched, no shell command, the level not changed.
TEST_F(LedServicesTest, MalformedCommandsAreRefusedWithoutWritingFlash) {
    Bytes pastMailbox = brightness(16, 0x40, 0xAA);
    pastMailbox[6] = 0x11;  // 1017 + 8 bytes: past the 1024-byte mailbox
    pastMailbox[7] = 0x04;
    Bytes badEntry = schedule({{0x08, 0x00, 0x22, 0x00}, {0x1A, 0x00, 0x22, 0x00}}, 2);
    Bytes shortSchedule = schedule({{0x08, 0x00, 0x22, 0x00}}, 3);
    Bytes badDate = command(1, 0xAA, {0x24, 0x20, 0x05, 0x07, 0x0A, 0x30, 0x00});
    Bytes shortDate = command(1, 0xAA, {0x24, 0x20, 0x05, 0x07, 0x09, 0x30});
    Bytes badTable = table(1, Bytes(48, 8));
    badTable[9 + 20] = 0;  // level 0 in sixteenths
    struct {
        const char* name;
        Bytes c;
    } cases[] = {
        {"length past the mailbox", pastMailbox},
        {"schedule entry not BCD", badEntry},
        {"schedule shorter than its count", shortSchedule},
        {"date not BCD", badDate},
        {"date too short", shortDate},
        {"hand level 0 in sixteenths", brightness(0, 0, 0xAA)},
        {"hand level 17 in sixteenths", brightness(0, 17, 0xAA)},
        {"table with a level 0", badTable},
        {"table of 47 levels", table(17, Bytes(47, 100))},
        {"unknown command", command(9, 0xAA, {1, 2, 3})},
    };
    const Bytes erased(64, 0xFF);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        board->clearShellLog();
        const uint8_t before = reg6();
        const auto writes = board->fpgaFlash().counters().bytesProgrammed;
        post(c.c);
        run(3);
        EXPECT_EQ(board->fpgaFlash().counters().bytesProgrammed, writes);
        EXPECT_EQ(flash(led_services::kScheduleRecord, 64), erased);
        EXPECT_EQ(flash(led_services::kBrightnessRecord, 64), erased);
        EXPECT_TRUE(board->shellLog().empty());
        EXPECT_EQ(reg6(), before);
        EXPECT_EQ(board->fpga().reg(2) & 0x04, 0);  // the request bit never stays set
    }
}

TEST_F(LedServicesTest, HandLevelsReachRegisterSixAndTheStoredOneSurvivesARestart) {
    struct {
        const char* name;
        uint8_t mode, level, reg6, percent;
    } cases[] = {{"sixteenths 16", 0, 16, 0xFF, 100},
                 {"sixteenths 1", 0, 1, 0x0F, 6},
                 {"byte level", 16, 0x80, 0x80, 50},
                 {"byte level 0", 16, 0, 0x00, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        post(brightness(c.mode, c.level, 0xAA));
        EXPECT_EQ(reg6(), c.reg6);
        EXPECT_EQ(ram.get(ImageMap::kBrightness), c.percent);
        EXPECT_EQ(flash(led_services::kBrightnessRecord, 10), brightness(c.mode, c.level, 0xAA));
    }
    // The last one stored comes back after a restart.
    install(cards({4, 2, 0, 1, 0, 3}));
    EXPECT_EQ(reg6(), 0xFF);  // the card powers on at full brightness
    ASSERT_TRUE(bringUp());
    run(200);
    EXPECT_EQ(reg6(), 0x00);
    EXPECT_EQ(services.state().mode, 16);
}

TEST_F(LedServicesTest, ApplyOnlyLeavesTheRecordAndEraseForgetsIt) {
    post(brightness(16, 0x40, 0xAA));
    post(brightness(16, 0x90, 0x00));  // apply only
    EXPECT_EQ(reg6(), 0x90);
    EXPECT_EQ(flash(led_services::kBrightnessRecord, 10), brightness(16, 0x40, 0xAA));
    post(table(17, Bytes(48, 0x20), 0x55));  // erase: back to no record, level 16
    run(3);
    EXPECT_EQ(flash(led_services::kBrightnessRecord, 1), Bytes{0xFF});
    EXPECT_FALSE(services.state().taskOn);
    EXPECT_EQ(fpga.MCU_REG_func[0][led_services::kRegLevel], 16);
}

TEST_F(LedServicesTest, HalfHourTableFollowsTheClock) {
    Bytes levels(48);
    for (int i = 0; i < 48; ++i) levels[static_cast<size_t>(i)] = static_cast<uint8_t>(100 + i);
    board->clock().set(at(23, 59));
    post(table(17, levels));
    run(40, 30);  // the reload, then the task on its next pass
    EXPECT_EQ(services.state().lastHalfHour, 47);
    EXPECT_EQ(reg6(), 147);
    runAt(at(0, 0, 0, 8));
    taskPasses(1);
    EXPECT_EQ(services.state().lastHalfHour, 0);
    EXPECT_EQ(reg6(), 100);
    EXPECT_EQ(flash(led_services::kBrightnessRecord, 57), table(17, levels));
}

TEST_F(LedServicesTest, HandLevelIsRepeatedFiveTimesThenLeftAlone) {
    post(brightness(16, 0x40, 0xAA));
    run(40, 30);
    taskPasses(10);
    EXPECT_EQ(services.state().repeats, led_services::kHandRepeats);
    fpga.write_to_register(6, 0xFF, 0x11, 0);  // somebody else changed it
    taskPasses(3);
    EXPECT_EQ(reg6(), 0x11);  // no longer repeated
}

TEST_F(LedServicesTest, PanelPercentBecomesAStoredHandLevel) {
    post(table(1, Bytes(48, 4)));  // half-hour mode in sixteenths
    run(40, 30);
    ram.set(ImageMap::kBrightness, 40);
    run(1);
    EXPECT_EQ(services.state().percentSeen, 40u);
    EXPECT_EQ(reg6(), 102);  // 40 % of 255
    Bytes record = flash(led_services::kBrightnessRecord, 57);
    EXPECT_EQ(Bytes(record.begin(), record.begin() + 9),
              (Bytes{0xAA, 3, 0xAA, 0, 0, 0, 0x31, 0, 16}));
    EXPECT_EQ(Bytes(record.begin() + 9, record.end()), Bytes(48, 102));
    taskPasses(3);
    EXPECT_EQ(services.state().mode, 16);
    EXPECT_EQ(reg6(), 102);
    // A percent of 1 still gives a visible level in the sixteenths modes.
    post(brightness(0, 8));
    ram.set(ImageMap::kBrightness, 1);
    run(1);
    EXPECT_EQ(reg6(), 15);
}

// The percent set, the level the card settles on, and the percent it shows
// for that level agree: nothing drifts, whichever side set it last.
TEST_F(LedServicesTest, PercentAndLevelFollowEachOtherWithoutDrift) {
    for (uint32_t percent : {50u, 73u, 99u}) {
        SCOPED_TRACE(percent);
        ram.set(ImageMap::kBrightness, percent);
        run(1);
        EXPECT_EQ(reg6(), led_services::percentToLevel(percent));
        taskPasses(3);  // the card settles on its level and shows it as a percent
        EXPECT_EQ(ram.get(ImageMap::kBrightness), percent);
        EXPECT_EQ(reg6(), led_services::percentToLevel(percent));
    }
    // A level from the mailbox shows as its percent; the percent set before
    // it, set again, is a change and is applied.
    ram.set(ImageMap::kBrightness, 80);
    run(1);
    post(brightness(16, 0x40));
    EXPECT_EQ(ram.get(ImageMap::kBrightness), 25u);
    ram.set(ImageMap::kBrightness, 80);
    run(1);
    EXPECT_EQ(reg6(), 204);
}

// A card brought up again (a new canvas resets it) gets the level and the
// screen state before its video link trains: no flash of full brightness,
// no screen lit that was off.
TEST_F(LedServicesTest, ARestartedCardComesBackAsItWas) {
    ram.set(ImageMap::kBrightness, 40);
    run(1);
    ASSERT_EQ(reg6(), 102);
    ram.set(ImageMap::kScreenState, 1);
    fpga.output_request = 1;
    run(1);
    ASSERT_TRUE(blank());
    fpga.reset_fpga_rst(0);
    run(205);  // released from reset: the logic powers on at full brightness
    bool sawPicture = false;
    for (int i = 0; i < 2000 && fpga.get_fpga_status() != 1; ++i) {
        run(1);
        if (board->fpga().carriesPicture()) sawPicture = sawPicture || reg6() != 102 || !blank();
    }
    ASSERT_EQ(fpga.get_fpga_status(), 1);
    EXPECT_FALSE(sawPicture) << "the card carried a picture at full brightness or unblanked";
    EXPECT_EQ(reg6(), 102);
    EXPECT_TRUE(blank());
    ram.set(ImageMap::kScreenState, 0);
    fpga.output_request = 1;
    run(1);
    EXPECT_FALSE(blank());
}

// A PC tool talking to the box and a card job across the on/off times hold
// the idle duties back; the times still fire.
TEST_F(LedServicesTest, OnOffTimesFireWhileAToolTalksAndAJobRuns) {
    board->clock().set(at(21, 59, 50));
    post(schedule({{0x22, 0x01, 0x22, 0x00}}, 1));
    runAt(at(21, 59, 55));
    ASSERT_FALSE(blank());
    board->clock().set(at(22, 0, 0));
    for (int i = 0; i < 12; ++i) {  // a tool asking every 0.25 s
        pc_cmd_valid = 1;
        pc_cmd_time = G_timeTicks.load();
        run(1, 25);
    }
    EXPECT_TRUE(blank());
    pc_cmd_valid = 0;
    fpga_manage::JobRequest save;
    save.kind = fpga_manage::kJobSave;
    ASSERT_TRUE(fpga.start_job(save));
    run(1);
    ASSERT_TRUE(fpga.job_active());
    board->clock().set(at(22, 1, 0));
    run(3, 10);
    ASSERT_TRUE(fpga.job_active());
    EXPECT_FALSE(blank());
}

// A box started inside an off time keeps its screen off until the next on
// time: the stored times say so.
TEST_F(LedServicesTest, StartInsideAnOffTimeKeepsTheScreenOff) {
    board->clock().set(at(21, 0, 0));
    post(schedule({{0x08, 0x00, 0x22, 0x00}}, 1));
    board->clock().set(at(23, 0, 0));
    install(cards({4, 2, 0, 1, 0, 3}));  // a restart
    ASSERT_TRUE(bringUp());
    run(3, 30);
    EXPECT_TRUE(blank());
    runAt(at(8, 0, 5, 8));
    EXPECT_FALSE(blank());
}

TEST_F(LedServicesTest, RequestBeforeTheCardRunsWaitsForIt) {
    ram.set(ImageMap::kBrightness, 100);
    install(cards({4, 2, 0, 1, 0, 3}));
    ram.set(ImageMap::kBrightness, 60);
    run(5);
    EXPECT_NE(services.state().percentSeen, 60u);
    ASSERT_TRUE(bringUp());
    run(2);
    EXPECT_EQ(services.state().percentSeen, 60u);
    EXPECT_EQ(reg6(), 153);
}

TEST_F(LedServicesTest, ScheduleBlanksAndShowsTheScreenAtItsTimesEveryDay) {
    board->clock().set(at(9, 29, 0));
    post(schedule({{0x09, 0x31, 0x09, 0x30}}, 1));
    EXPECT_EQ(fpga.MCU_REG_func[0][led_services::kRegScheduleLoaded], 1);
    runAt(at(9, 29, 50));
    EXPECT_FALSE(blank());
    runAt(at(9, 30, 1));
    EXPECT_TRUE(blank());
    runAt(at(9, 31, 0));
    EXPECT_FALSE(blank());
    fpga.SCREEN_fpgactrl_status(0);  // blanked by hand: the on time has fired today
    runAt(at(9, 31, 30));
    EXPECT_TRUE(blank());
    runAt(at(0, 0, 0, 8));  // a new day
    runAt(at(9, 30, 0, 8));
    EXPECT_TRUE(blank());
    runAt(at(9, 31, 0, 8));
    EXPECT_FALSE(blank());
    // Stored: it is there again after a restart.
    install(cards({4, 2, 0, 1, 0, 3}));
    ASSERT_TRUE(bringUp());
    EXPECT_EQ(fpga.MCU_REG_func[0][led_services::kRegScheduleLoaded], 1);
    EXPECT_EQ(services.state().scheduleEntries, 1);
    // Erased: no more on/off.
    post(schedule({}, 0, 0x55));
    EXPECT_EQ(fpga.MCU_REG_func[0][led_services::kRegScheduleLoaded], 0);
    EXPECT_EQ(flash(led_services::kScheduleRecord, 1), Bytes{0xFF});
}

TEST_F(LedServicesTest, DateCommandRunsThroughTheBoardShellAndSetsItsClock) {
    board->clearShellLog();
    post(command(1, 0x00, {0x24, 0x20, 0x05, 0x07, 0x09, 0x30, 0x00}));
    ASSERT_EQ(board->shellLog(),
              (std::vector<std::string>{"date \"2024-5-7 9:30:0\";hwclock -wu"}));
    hal::ClockTime now = board->clock().now();
    EXPECT_EQ(now.year, 2024);
    EXPECT_EQ(now.month, 5);
    EXPECT_EQ(now.day, 7);
    EXPECT_EQ(now.hour, 9);
    EXPECT_LE(now.minute * 60 + now.second, 30 * 60 + 5);
    run(30, 1);
    EXPECT_EQ(services.state().now.year, 2024);
    EXPECT_EQ(services.state().now.hour, 9);
}

class SensorTest : public LedServicesTest {
protected:
    void SetUp() override {
        hal::sim::BoardConfig config = cards({4, 2, 0, 1, 0, 3});
        config.sensor.port = 1;
        config.sensor.level = 12;
        install(config);
        ASSERT_TRUE(bringUp());
        run(200);
    }
};

TEST_F(SensorTest, LevelStepsTowardTheSensorAndASilentSensorGivesFullBrightness) {
    post(command(3, 0xAA, {2}));
    fpga.write_to_register(led_services::kRegLevel, 0xFF, 9, 0);
    run(3, 30);  // reload
    EXPECT_EQ(services.state().mode, 2);
    EXPECT_EQ(fpga.MCU_REG_func[0][led_services::kRegLevel], 10);  // one step at once
    struct {
        int sensor, level;
    } steps[] = {{12, 11}, {12, 12}, {12, 12}, {3, 11}, {3, 10}};
    for (const auto& s : steps) {
        board->setSensorLevel(s.sensor);
        taskPasses(1);
        EXPECT_EQ(fpga.MCU_REG_func[0][led_services::kRegLevel], s.level) << s.sensor;
        EXPECT_EQ(reg6(), led_services::output(2, static_cast<uint8_t>(s.level)));
    }
    EXPECT_EQ(services.state().sensorAddress, 0x5000);
    EXPECT_EQ(services.state().sensorGroup, 1);
    // The sensor stops answering: ten failures, then level 16.
    board->sensor()->setSilent(true);
    taskPasses(9);
    EXPECT_EQ(services.state().sensorFailures, 9);
    EXPECT_EQ(fpga.MCU_REG_func[0][led_services::kRegLevel], 10);
    taskPasses(1);
    EXPECT_EQ(services.state().sensorFailures, 0);
    EXPECT_EQ(fpga.MCU_REG_func[0][led_services::kRegLevel], 16);
    EXPECT_EQ(reg6(), 0xFF);
}

}  // namespace
