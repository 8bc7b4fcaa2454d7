/*
 * Tests the simulated board's video chips as reached over I2C bus 0 through a channel switch: an
 * EDID memory for each slot, with page writes, write protection and reads that run on, plus a
 * receiver that answers only on its own channels. An inputs file is also parsed and watched, and
 * its entries change the video sources. The Board fixture builds a SimBoard in a temporary folder
 * and opens bus 0. Its `select` and `protect` helpers each write one byte to a fixed device, and
 * every later access goes through whichever channel was selected last. EDID contents are kept in
 * the board's folder across a restart.
 */
#include "hal/sim/video_chips.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <thread>

#include "hal/sim/sim_board.h"
#include "tests/support/file_faults.h"

namespace {

using hal::sim::BoardConfig;
using hal::sim::InputConfig;
using hal::sim::SimBoard;
using hal::sim::VideoChips;

// Members are built in declaration order: the folder, then the board in it, then the bus from the
// board. Addresses are given in 8-bit form and shifted right by one to get the 7-bit address the
// bus takes.
struct Board {
    QTemporaryDir dir;
    std::unique_ptr<SimBoard> board =
        std::make_unique<SimBoard>(BoardConfig::builtIn(), dir.path().toStdString());
    std::unique_ptr<hal::I2cBus> bus = board->openI2c(0);
    bool select(uint8_t channel) { return bus->write(0xEE >> 1, &channel, 1); }
    bool protect(uint8_t value) { return bus->write(0x40 >> 1, &value, 1); }
};

TEST(SimVideoChips, EdidMemoryWritesPagesAndHonoursProtection) {
    Board b;
    ASSERT_TRUE(b.select(0x08));                            // slot 2
    // The leading 0x06 is the write address and 1 to 8 are the data bytes.
    const uint8_t page[] = {0x06, 1, 2, 3, 4, 5, 6, 7, 8};  // starts 2 bytes before a page end
    struct Case {
        const char* what;
        uint8_t expander;
        bool accepted;
    } cases[] = {{"protected", 0x01, false},
                 {"other slot released", 0x02, false},
                 {"own slot released", 0x08, true}};
    // The expander byte is set before each write. Only the last case stores anything, so the
    // memory checked afterwards holds that one write, and the two refused writes leave it at 0xFF.
    for (const auto& c : cases) {
        ASSERT_TRUE(b.protect(c.expander));
        EXPECT_EQ(b.bus->write(0xA0 >> 1, page, sizeof page), c.accepted) << c.what;
    }
    // Worked through: address 6 gets 1 and 7 gets 2, then the write wraps to 0, which gets 3, up
    // to 5, which gets 8. Address 8 is never touched.
    auto m = b.board->video().eeprom(2).contents();
    // Bytes wrap inside the 8-byte page: 6, 7, then 0..5.
    EXPECT_EQ(m[6], 1);
    EXPECT_EQ(m[7], 2);
    EXPECT_EQ(m[0], 3);
    EXPECT_EQ(m[5], 8);
    EXPECT_EQ(m[8], 0xFF);
    EXPECT_EQ(b.board->video().eeprom(1).contents()[6], 0xFF);  // other slots untouched
    // Sequential read from an address runs on across pages.
    uint8_t out[4];
    // Reading 4 bytes from 5 gives 8, then 1 from 6, 2 from 7 and 0xFF from 8. So a read crosses
    // the page end where a write wraps.
    ASSERT_TRUE(b.bus->readRegister(0xA0 >> 1, 5, out, 4));
    EXPECT_EQ(out[0], 8);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[3], 0xFF);
    // No channel connected: nothing answers behind the switch.
    ASSERT_TRUE(b.select(0x00));
    // With channel 0 selected, the read itself fails instead of returning data.
    EXPECT_FALSE(b.bus->readRegister(0xA0 >> 1, 0, out, 1));
}

TEST(SimVideoChips, EdidMemoryKeepsItsContentAcrossARestart) {
    QTemporaryDir dir;
    {
        SimBoard board(BoardConfig::builtIn(), dir.path().toStdString());
        // `poke` writes into the memory directly, not over the bus. The board is destroyed at the
        // end of the block, before the second one is built on the same folder.
        board.video().eeprom(3).poke(10, 0x5A);
    }
    SimBoard board(BoardConfig::builtIn(), dir.path().toStdString());
    EXPECT_EQ(board.video().eeprom(3).contents()[10], 0x5A);
}

// Each case selects a channel and reads 4 identity bytes from register 0. The device at 0x90
// answers on channels 0x02 and 0x08, and the one at 0x58 answers on 0x20. Neither answers on the
// other's channel, and 0x94 answers nowhere. Byte 0 is 0x54 for both, and byte 2 tells them apart.
TEST(SimVideoChips, ReceiverAnswersOnlyOnItsSlotWithItsIdentity) {
    Board b;
    struct Case {
        uint8_t channel, address;
        bool answers;
        uint8_t id2;
    } cases[] = {{0x02, 0x90, true, 0x02}, {0x08, 0x90, true, 0x02}, {0x20, 0x90, false, 0},
                 {0x20, 0x58, true, 0x05}, {0x04, 0x58, false, 0},   {0x02, 0x94, false, 0}};
    for (const auto& c : cases) {
        ASSERT_TRUE(b.select(c.channel));
        uint8_t id[4] = {};
        EXPECT_EQ(b.bus->readRegister(c.address >> 1, 0, id, 4), c.answers)
            << int(c.channel) << " " << int(c.address);
        if (c.answers) {
            EXPECT_EQ(id[0], 0x54);
            EXPECT_EQ(id[2], c.id2);
        }
    }
}

// Accepted: a bare array of entries, or an object whose only key is "inputs". Refused: other keys,
// an entry without a port, broken JSON, wrong value types, port 6, a number as signal, and 110000
// nested brackets.
TEST(SimVideoChips, InputsFileAcceptsAListOrAnObject) {
    struct Case {
        std::string text;
        bool ok;
        size_t ports;
    } cases[] = {
        {R"([{"port": 1, "signal": true, "width": 1280, "height": 720, "refresh": 60}])", true, 1},
        {R"({"inputs": [{"port": 0}, {"port": 3, "signal": false}]})", true, 2},
        {R"({"outputs": []})", false, 0},
        {R"({"inputs": [{"port": 0}], "outputs": []})", false, 0},  // only inputs here
        {R"([{"signal": true}])", false, 0},
        {"[{", false, 0},
        // The entries are checked as in the board description.
        {R"({"inputs": "many"})", false, 0},
        {R"([5])", false, 0},
        {R"([{"port": 0, "width": "wide"}])", false, 0},
        {R"([{"port": 6, "signal": true}])", false, 0},
        {R"([{"port": 0, "signal": 1}])", false, 0},
        {std::string(110000, '[') + std::string(110000, ']'), false, 0},
    };
    for (const auto& c : cases) {
        std::vector<InputConfig> out;
        std::string error;
        // Messages are cut to 80 characters so the deeply nested case does not flood the log.
        EXPECT_EQ(VideoChips::parseInputs(c.text, out, error), c.ok) << c.text.substr(0, 80);
        if (c.ok)
            EXPECT_EQ(out.size(), c.ports) << c.text;
        else
            EXPECT_FALSE(error.empty()) << c.text.substr(0, 80);
    }
}

// A FIFO in place of the file would hang the watcher: it is passed over, and
// a real file put there later is read.
TEST(SimVideoChips, SpecialFileInPlaceOfTheInputsFileIsPassedOver) {
    // The FIFO is made in a folder of its own, then hard-linked into the board's folder under the
    // watched name.
    QTemporaryDir fifoDir;
    const QString fifo = fifoDir.path() + "/fifo";
    ASSERT_TRUE(makeFifo(fifo));
    bool plugged = false;
    // The board's whole life runs in this lambda, which `finishesWithin` must finish within 6
    // seconds. `plugged` lives outside the lambda so the check after it can still see the result.
    auto fifoThenFile = [&] {
        Board b;
        const std::string file = b.dir.path().toStdString() + "/inputs.json";
        ASSERT_EQ(::link(fifo.toUtf8().constData(), file.c_str()), 0);
        // The FIFO sits at the watched path for 500 ms before it is replaced.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        {
            // The new content goes to a side file and is renamed over the link, so the watched
            // path turns into a complete regular file in one step.
            std::ofstream f(file + ".new");
            f << R"([{"port": 1, "signal": true, "width": 1280, "height": 720, "refresh": 50}])";
        }
        ASSERT_EQ(std::rename((file + ".new").c_str(), file.c_str()), 0);
        auto& inputs = b.board->video().inputs();
        // Polls up to 300 times 10 ms for port 1's width to become 1280.
        for (int i = 0; i < 300 && !plugged; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            plugged = inputs.get(1).width == 1280;
        }
    };
    EXPECT_TRUE(finishesWithin(fifo, fifoThenFile, std::chrono::seconds(6)));
    EXPECT_TRUE(plugged);
}

TEST(SimVideoChips, WatchedInputsFileChangesTheSources) {
    Board b;
    auto& inputs = b.board->video().inputs();
    // The generation is read before the write, so the wait below ends as soon as the counter
    // moves, not after a fixed time.
    uint64_t before = inputs.generation();
    {
        std::ofstream f(b.dir.path().toStdString() + "/inputs.json");
        f << R"([{"port": 1, "signal": true, "width": 1280, "height": 720, "refresh": 50}])";
    }
    for (int i = 0; i < 300 && inputs.generation() == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    InputConfig in = inputs.get(1);
    EXPECT_TRUE(in.signal);
    EXPECT_EQ(in.width, 1280);
    EXPECT_EQ(in.refresh, 50);
    EXPECT_TRUE(inputs.get(0).signal);  // not listed: unchanged
    // A broken edit is ignored; the sources stay.
    before = inputs.generation();
    {
        std::ofstream f(b.dir.path().toStdString() + "/inputs.json");
        // Truncated JSON: after 500 ms the generation must not have moved, and port 1 keeps the
        // signal from the last good file.
        f << "[{\"port\": 1, ";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(inputs.generation(), before);
    EXPECT_TRUE(inputs.get(1).signal);
}

}  // namespace
