// The simulated board's real-time clock and light sensor: set through their
// back doors (pipes in the board's folder, the shell's date command), kept
// across a restart, refused when the text is no date or level.
#include "hal/sim/sim_clock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <thread>

#include "hal/sim/function_card.h"
#include "hal/sim/sim_board.h"

namespace {

using hal::ClockTime;
using hal::sim::BoardConfig;
using hal::sim::SimBoard;
using hal::sim::SimClock;

// Opens the pipe without blocking, so the open fails at once and returns false when nothing is
// reading it, instead of hanging. The line gets a newline and counts as sent only if one write
// call takes every byte.
bool writeLine(const std::string& pipe, const std::string& line) {
    const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) return false;
    const std::string text = line + "\n";
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// Calls `done` every 5 ms until it holds, or gives up after 3 seconds. The board takes pipe lines
// in on its own, so the tests wait for the effect instead of checking right after the write.
bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Compares the year, month, day, hour and minute of the board clock's current reading; seconds are
// not compared.
bool reads(SimBoard& board, int year, int month, int day, int hour, int minute) {
    const ClockTime t = board.clock().now();
    return t.year == year && t.month == month && t.day == day && t.hour == hour &&
           t.minute == minute;
}

// Each text goes through the static parser alone, with no board. Accepted: unpadded fields and 29
// February in 2024. Refused: 29 February in 2023, month 13, hour 24, minute 60, a date with no
// time, extra text after a valid stamp, and the empty text.
TEST(SimClock, TextsOfDateAndTime) {
    struct {
        const char* text;
        bool ok;
    } cases[] = {{"2024-05-07 09:30:00", true},          {"2024-5-7 9:30:0", true},
                 {"2024-02-29 23:59:59", true},          {"2023-02-29 10:00:00", false},
                 {"2024-13-01 10:00:00", false},         {"2024-05-07 24:00:00", false},
                 {"2024-05-07 09:60:00", false},         {"2024-05-07", false},
                 {"2024-05-07 09:30:00; reboot", false}, {"", false}};
    for (const auto& c : cases) {
        ClockTime t;
        // The text is streamed with the check so a failing case names itself.
        EXPECT_EQ(SimClock::parse(c.text, t), c.ok) << c.text;
    }
}

// The box is 32-bit: its calendar must not end in January 2038.
TEST(SimClock, KeepsDatesBeyond2038) {
    QTemporaryDir dir;
    SimBoard board(BoardConfig::builtIn(), dir.path().toStdString());
    // The first date lies just past the point where a signed 32-bit count of seconds since 1970
    // runs out; the other two are later still.
    for (const char* date : {"2038-01-19 03:14:08", "2040-02-29 12:00:00", "2099-12-31 23:59:00"}) {
        // The clock is set through the shell's date command. The expected fields come from the
        // same parser, so the check holds when parsing and setting agree.
        board.shell().run(std::string("date \"") + date + "\"");
        ClockTime set;
        ASSERT_TRUE(SimClock::parse(date, set));
        EXPECT_TRUE(reads(board, set.year, set.month, set.day, set.hour, set.minute)) << date;
    }
}

TEST(SimClock, SetByPipeAndShellAndKeptAcrossARestart) {
    QTemporaryDir dir;
    const std::string state = dir.path().toStdString();
    {
        // The board lives only inside this block and is destroyed before `again` is built on the
        // same state folder, so the last check shows the time survived a restart.
        SimBoard board(BoardConfig::builtIn(), state);
        // The clock pipe is the file "clock" in the board's state folder.
        ASSERT_TRUE(writeLine(state + "/clock", "2031-12-31 23:58:00"));
        EXPECT_TRUE(eventually([&] { return reads(board, 2031, 12, 31, 23, 58); }));
        ASSERT_TRUE(writeLine(state + "/clock", "not a date"));  // refused, clock unchanged
        // The whole text, semicolon and all, goes to the shell as one command, and the log holds
        // it as one entry, unchanged.
        board.shell().run("date \"2024-5-7 9:30:0\";hwclock -wu");
        EXPECT_TRUE(reads(board, 2024, 5, 7, 9, 30));
        EXPECT_EQ(board.shellLog(),
                  (std::vector<std::string>{"date \"2024-5-7 9:30:0\";hwclock -wu"}));
        // Hour 25 does not parse, so the clock keeps the 9:30 set just before.
        board.shell().run("date \"2024-5-7 25:30:0\";hwclock -wu");  // no such time
        EXPECT_TRUE(reads(board, 2024, 5, 7, 9, 30));
    }
    // A fresh board on the same folder must read the time the shell set before the first board was
    // destroyed.
    SimBoard again(BoardConfig::builtIn(), state);
    EXPECT_TRUE(reads(again, 2024, 5, 7, 9, 30));
}

TEST(SimSensor, DeclaredInTheBoardFileAndSetThroughItsPipe) {
    QTemporaryDir dir;
    const std::string state = dir.path().toStdString();
    BoardConfig config;
    std::string error;
    // The description sets the sensor on port 2 with starting level 5, which the board shows
    // before any pipe write.
    ASSERT_TRUE(BoardConfig::fromJson(R"({"sensor": {"port": 2, "level": 5}})", config, error))
        << error;
    EXPECT_EQ(config.sensor.port, 2);
    // Refused descriptions: port 6, a sensor with a level but no port, and level 17.
    for (const char* bad : {R"({"sensor": {"port": 6}})", R"({"sensor": {"level": 3}})",
                            R"({"sensor": {"port": 1, "level": 17}})"}) {
        BoardConfig ignored;
        EXPECT_FALSE(BoardConfig::fromJson(bad, ignored, error)) << bad;
    }
    SimBoard board(config, state);
    ASSERT_NE(board.sensor(), nullptr);
    EXPECT_EQ(board.sensor()->level(), 5);
    ASSERT_TRUE(writeLine(state + "/sensor", "13"));
    EXPECT_TRUE(eventually([&] { return board.sensor()->level() == 13; }));
    ASSERT_TRUE(writeLine(state + "/sensor", "0"));
    ASSERT_TRUE(writeLine(state + "/sensor", "9"));
    EXPECT_TRUE(eventually([&] { return board.sensor()->level() == 9; }));  // 0 was refused
    // A board from the built-in description, in its own subfolder, has no sensor at all.
    SimBoard plain(BoardConfig::builtIn(), state + "/plain");
    EXPECT_EQ(plain.sensor(), nullptr);
}

TEST(SimSensor, FunctionCardAnswersItsSensorBlock) {
    hal::sim::FunctionCard card(11);
    uint8_t read[19] = {0x00, 0x50, 0x00, 0xF0, 0x10, 0xBB, 0x03, 0x00, 0x00, 0x61,
                        0x00, 0x00, 0x00, 0x02, 0x80, 0x00, 0x00, 0x00, 0x00};
    // The last byte becomes the XOR of the first 18, which is the check the card verifies;
    // flipping one bit of it later makes the card stay silent.
    for (int i = 0; i < 18; ++i) read[18] ^= read[i];
    ASSERT_TRUE(hal::sim::FunctionCard::addressed(read));
    std::vector<uint8_t> a = card.receive(read, sizeof read);
    // The answer is 10 header bytes, one byte, a 128-byte block and a final byte: 140 in all.
    ASSERT_EQ(a.size(), 10u + 1 + 128 + 1);
    EXPECT_EQ(a[0], 0x00);  // to the sending card, 0xF000
    EXPECT_EQ(a[1], 0xF0);
    EXPECT_EQ(a[9], 0x61);
    EXPECT_EQ(a[10], 0);
    EXPECT_EQ(a[11 + 49], 0xFF);
    EXPECT_EQ(a[11 + 52], 11);
    read[18] ^= 1;  // damaged: no answer
    EXPECT_TRUE(card.receive(read, sizeof read).empty());
}

}  // namespace
