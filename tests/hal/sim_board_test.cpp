/*
 * Tests the simulated board: how `BoardConfig` reads a board description from JSON text or a file,
 * and how the devices a `SimBoard` hands out behave. Most tests build a fresh board in its own
 * temporary folder through `Fixture`, so no state carries over from one test to the next. A device
 * is opened from the board and then driven in one of two ways: through the board's back door
 * (`turnKnob`, `pushHotplugEvent`, `fpga()`), or through files in the state folder (the knob pipe,
 * the serial peer, or a flash image placed before the board is built). Case tables run under
 * `SCOPED_TRACE`, so a failure names its case.
 */
#include "hal/sim/sim_board.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hal/knob_device.h"
#include "hal/sim/fpga_configuration.h"
#include "hal/sim/fpga_model.h"
#include "hal/sim/knob_pipe.h"
#include "hal/sim/spi_nor_flash.h"
#include "hal/soc_registers.h"
#include "tests/support/file_faults.h"

namespace {

using hal::sim::BoardConfig;
using hal::sim::SimBoard;
using FlashBehaviourDefaults = hal::sim::FlashBehaviour;

// `dir` is declared before `board`, so the folder exists when the board is constructed from its
// path, and it is removed only after the board is destroyed.
struct Fixture {
    QTemporaryDir dir;
    SimBoard board{BoardConfig::builtIn(), dir.path().toStdString()};
};

TEST(BoardConfig, JsonOverridesTheBuiltInDefault) {
    BoardConfig config;
    std::string error;
    // Only some keys are given; the checks below show that every omitted key keeps the built-in
    // value.
    ASSERT_TRUE(BoardConfig::fromJson(R"({
        "uid": [1, 2, 3],
        "inputs": [{"port": 2, "signal": true, "width": 1280, "height": 720, "refresh": 50}],
        "outputs": [{"port": 0, "cards": 12}, {"port": 1}],
        "options": {"wifi": true}
    })",
                                      config, error))
        << error;
    EXPECT_EQ(config.uid[2], 3u);
    ASSERT_EQ(config.inputs.size(), 1u);
    // An input's name is derived from its port when none is given: port 2 becomes "IN3".
    EXPECT_EQ(config.inputs[0].name, "IN3");
    EXPECT_EQ(config.inputs[0].refresh, 50);
    EXPECT_EQ(config.outputs[0].cards, 12);
    // An output listed without `cards` has zero cards.
    EXPECT_EQ(config.outputs[1].cards, 0);
    EXPECT_TRUE(config.wifi);
    EXPECT_FALSE(config.lte);
    // No `mtd` key was given, so the two built-in partitions stay.
    EXPECT_EQ(config.mtds.size(), 2u);  // not given: built-in partitions
}

// Builds `depth` opening brackets followed by as many closing ones; for example, `nested(2)` is
// "[[]]".
std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Every key is checked for its type and range; the reason names the key.
TEST(BoardConfig, BadDescriptionsAreRefusedWithAReason) {
    struct Case {
        std::string text;
        const char* named;  // part of the reason
    } cases[] = {
        {"{", "offset"},                                             // syntax
        {"[1, 2, 3]", "object"},                                     // not a description
        {R"({"inputs": [{"signal": true}]})", "port"},               // port missing
        {R"({"inputs": 5})", "inputs"},                              // not a list
        {R"({"inputs": [5]})", "inputs[0]"},                         // not an entry
        {R"({"inputs": [{"port": 0, "width": "wide"}]})", "width"},  // not a number
        {R"({"inputs": [{"port": 0, "width": "1920"}]})", "width"},  // a number as text
        {R"({"inputs": [{"port": 6}]})", "port"},                    // no such input
        {R"({"inputs": [{"port": -1}]})", "port"},                   // no such input
        {R"({"inputs": [{"port": 1.5}]})", "port"},                  // not whole
        {R"({"inputs": [{"port": 0, "signal": "yes"}]})", "signal"},
        {R"({"inputs": [{"port": 0, "name": 7}]})", "name"},
        {R"({"inputs": [{"port": 0, "refresh": 1000}]})", "refresh"},
        {R"({"inputs": [{"port": 0, "signl": true}]})", "signl"},  // a typo is not ignored
        {R"({"outputs": "many"})", "outputs"},
        {R"({"outputs": [{"port": "first"}]})", "port"},
        {R"({"outputs": [{"port": 0, "cards": 4095}]})", "cards"},  // more cards than addresses
        {R"({"outputs": [{"port": 0, "cards": -1}]})", "cards"},
        {R"({"outputs": [{"port": 12, "cards": 1}]})", "port"},  // no such port
        {R"({"outputs": [{"port": 0, "garbage": 1}]})", "garbage"},
        {R"({"uid": [1, 2]})", "uid"},  // three words
        {R"({"uid": [1, 2, 3, 4]})", "uid"},
        {R"({"uid": [1, 2, 4294967296]})", "uid"},
        {R"({"uid": "abc"})", "uid"},
        {R"({"mtd": [{"device": "/dev/mtd8", "size": 1000}]})", "mtd"},  // not whole blocks
        {R"({"mtd": [{"device": "/dev/mtd8", "size": "big"}]})", "size"},
        {R"({"mtd": [{"size": 65536}]})", "device"},
        {R"({"fpga": 3})", "fpga"},
        {R"({"fpga": {"version": [1, 2]}})", "version"},  // four version bytes
        {R"({"fpga": {"version": [1, 2, 3, 256]}})", "version"},
        {R"({"fpga": {"videoWidth": 70000}})", "videoWidth"},
        {R"({"flash": {"busyForever": "often"}})", "busyForever"},
        {R"({"flash": {"pageProgramUs": -5}})", "pageProgramUs"},
        {R"({"options": {"wifi": 1}})", "wifi"},
        {R"({"colour": "blue"})", "colour"},
        // Refused before parsing: a recursive parser would run out of stack.
        {R"({"inputs": )" + nested(65) + "}", "nest"},
        {R"({"inputs": )" + nested(110000) + "}", "nest"},
    };
    // Each case parses into a fresh config. It must fail, and the reason must contain the named
    // key or word.
    for (const auto& c : cases) {
        BoardConfig config;
        std::string error;
        // The text is cut to 80 characters in messages, because the deepest nesting case is over
        // 200 000 characters long.
        EXPECT_FALSE(BoardConfig::fromJson(c.text, config, error)) << c.text.substr(0, 80);
        EXPECT_NE(error.find(c.named), std::string::npos)
            << c.text.substr(0, 80) << " -> " << error;
    }
}

// A FIFO given as the board file would block a plain open-and-read until a writer appears, so the
// call runs inside `finishesWithin` from the test support, which must return true.
TEST(BoardConfig, FileThatIsNotARegularFileIsRefusedWithoutBlocking) {
    QTemporaryDir dir;
    const QString fifo = dir.path() + "/board.json";
    ASSERT_TRUE(makeFifo(fifo));
    bool ok = true;
    std::string error;
    EXPECT_TRUE(finishesWithin(fifo, [&] {
        BoardConfig config;
        ok = BoardConfig::fromFile(fifo.toStdString(), config, error);
    }));
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

// 4094 cards is accepted here, while 4095 is refused in the table above. The fault keys are nested
// per output and are read into `faults`.
TEST(BoardConfig, SendingCardBehaviourAndFaults) {
    BoardConfig config;
    std::string error;
    ASSERT_TRUE(BoardConfig::fromJson(R"({
        "outputs": [{"port": 3, "cards": 4094, "dropEvery": 2, "garbage": true, "delayMs": 40,
                     "silentCard": 7}],
        "fpga": {"silent": true, "video": false, "version": [1, 2, 3, 24]},
        "flash": {"busyForever": true, "failVerify": true, "pageProgramUs": 5}
    })",
                                      config, error))
        << error;
    ASSERT_EQ(config.outputs.size(), 1u);
    EXPECT_EQ(config.outputs[0].cards, 4094);
    EXPECT_EQ(config.outputs[0].faults.dropEvery, 2);
    EXPECT_TRUE(config.outputs[0].faults.garbage);
    EXPECT_EQ(config.outputs[0].faults.delayMs, 40);
    EXPECT_EQ(config.outputs[0].faults.silentCard, 7);
    EXPECT_TRUE(config.fpga.silent);
    EXPECT_FALSE(config.fpga.videoPresent);
    EXPECT_EQ(config.fpga.version[3], 24);
    EXPECT_TRUE(config.flash.busyForever);
    EXPECT_TRUE(config.flash.failVerify);
    EXPECT_EQ(config.flash.pageProgramUs, 5u);
    // `sectorEraseUs` was not given, so it keeps the `FlashBehaviour` default; only the given
    // flash keys are overridden.
    EXPECT_EQ(config.flash.sectorEraseUs, FlashBehaviourDefaults().sectorEraseUs);
}

// The defaults of an output entry are identity 1 and no replaced card (-1). An identity of 255, or
// a replaced card that is negative, 4094 or given as text, is refused.
TEST(BoardConfig, CardIdentityAndTheReplacedCard) {
    struct Case {
        const char* entry;
        bool ok;
        int identity, replaced;
    } cases[] = {
        {R"({"port": 0, "cards": 4})", true, 1, -1},
        {R"({"port": 0, "cards": 4, "identity": 7, "replaced": 2})", true, 7, 2},
        {R"({"port": 0, "identity": 255})", false, 0, 0},
        {R"({"port": 0, "replaced": -2})", false, 0, 0},
        {R"({"port": 0, "replaced": 4094})", false, 0, 0},
        {R"({"port": 0, "replaced": "2"})", false, 0, 0},
    };
    for (const Case& c : cases) {
        BoardConfig config;
        std::string error;
        bool ok =
            BoardConfig::fromJson(std::string(R"({"outputs": [)") + c.entry + "]}", config, error);
        EXPECT_EQ(ok, c.ok) << c.entry << ": " << error;
        if (!ok) {
            // A refused entry is named by its place, `outputs[0]`, in the reason.
            EXPECT_NE(error.find("outputs[0]"), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(config.outputs[0].identity, c.identity) << c.entry;
        EXPECT_EQ(config.outputs[0].replaced, c.replaced) << c.entry;
    }
    // The board built from it: the replaced card answers blank, the others the identity.
    hal::sim::CardChain chain(0, 4, {});
    chain.setIdentity(7, 2);
    EXPECT_EQ(chain.identity(1), 7);
    EXPECT_EQ(chain.identity(2), 255);
}

TEST(BoardConfig, ShippedExampleIsValid) {
    BoardConfig config;
    std::string error;
    // `KEL_SOURCE_DIR` points the test at the board file kept in the source tree, so that file is
    // checked against the same parser.
    ASSERT_TRUE(BoardConfig::fromFile(KEL_SOURCE_DIR "/board/sim-board.json", config, error))
        << error;
    EXPECT_EQ(config.inputs.size(), 6u);
    EXPECT_EQ(config.outputs[0].cards, 4);
}

TEST(SimBoard, FlashPartitionBehavesLikeNor) {
    Fixture f;
    auto mtd = f.board.openMtd("/dev/mtd10");
    ASSERT_TRUE(mtd);
    hal::MtdGeometry g;
    ASSERT_TRUE(mtd->geometry(g));
    // `/dev/mtd10` is an 8 MiB partition in the built-in board.
    EXPECT_EQ(g.size, 8u << 20);
    uint8_t b = 0;
    ASSERT_EQ(mtd->readAt(&b, 1, 5), 1);
    EXPECT_EQ(b, 0xFF);  // fresh partition reads erased
    uint8_t v = 0xF0;
    mtd->writeAt(&v, 1, 5);
    v = 0x3C;
    // Programming ANDs the new byte into the old one, as on NOR flash: 0xF0 & 0x3C = 0x30, which
    // is checked below.
    mtd->writeAt(&v, 1, 5);  // programming only clears bits
    mtd->readAt(&b, 1, 5);
    EXPECT_EQ(b, 0x30);
    // Offset 100 does not start a block, so the erase is refused and the byte stays 0x30.
    EXPECT_FALSE(mtd->erase(100, g.eraseSize));  // not on a block boundary
    ASSERT_TRUE(mtd->erase(0, g.eraseSize));
    mtd->readAt(&b, 1, 5);
    EXPECT_EQ(b, 0xFF);
    // An unknown device name yields no handle.
    EXPECT_EQ(f.board.openMtd("/dev/mtd99"), nullptr);
    // The content outlives the handle, as flash does.
    mtd->writeAt(&v, 1, 7);
    // After the handle is dropped, reopening the same partition still finds byte 7. Block 0 was
    // erased, so 0xFF & 0x3C leaves 0x3C.
    mtd.reset();
    f.board.openMtd("/dev/mtd10")->readAt(&b, 1, 7);
    EXPECT_EQ(b, 0x3C);
}

TEST(SimBoard, SerialPortIsAPseudoTerminal) {
    Fixture f;
    auto port = f.board.openSerial(2);
    // The serial port sits on a pseudo-terminal; the test plays the far end through the peer path
    // the board reports.
    ASSERT_TRUE(port->open(115200));
    std::string peer = f.board.serialPeerPath(2);
    ASSERT_FALSE(peer.empty());
    // `O_NOCTTY` keeps the peer from becoming the test process's controlling terminal.
    int far = ::open(peer.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(far, 0);
    ASSERT_EQ(::write(far, "\xA5\x5A", 2), 2);
    pollfd p{port->fd(), POLLIN, 0};
    // Bytes written at the far end must make the board's side readable within 2 s and arrive
    // unchanged.
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    char buf[8] = {};
    EXPECT_EQ(port->read(buf, sizeof buf), 2);
    EXPECT_EQ(std::memcmp(buf, "\xA5\x5A", 2), 0);
    ASSERT_EQ(port->write("ok", 2), 2);
    pollfd q{far, POLLIN, 0};
    ASSERT_EQ(::poll(&q, 1, 2000), 1);
    EXPECT_EQ(::read(far, buf, sizeof buf), 2);
    ::close(far);
}

TEST(SimBoard, KnobAndHotplugEventsArriveInOrder) {
    Fixture f;
    auto knob = f.board.openKnob();
    auto hotplug = f.board.openHotplug();
    ASSERT_TRUE(knob->open());
    ASSERT_TRUE(hotplug->open());
    pollfd idle{knob->fd(), POLLIN, 0};
    // A zero timeout returns at once: with an empty queue the descriptor is not readable, so an
    // event loop can wait on it.
    EXPECT_EQ(::poll(&idle, 1, 0), 0);  // nothing waiting: a reader can sleep on it
    f.board.turnKnob(7);
    f.board.turnKnob(9);
    f.board.pushHotplugEvent("add@/block/sda1");
    uint32_t code = 0;
    ASSERT_TRUE(knob->readEvent(code));
    EXPECT_EQ(code, 7u);
    ASSERT_TRUE(knob->readEvent(code));
    EXPECT_EQ(code, 9u);
    // `readEvent` returns false once the queue is empty, without blocking.
    EXPECT_FALSE(knob->readEvent(code));
    std::string e;
    // Hotplug events have their own queue, and the text comes back exactly as pushed.
    ASSERT_TRUE(hotplug->readEvent(e));
    EXPECT_EQ(e, "add@/block/sda1");
}

// The knob holds what a key buffer holds: a flood the application does not
// take in time is dropped beyond it, never queued without end.
TEST(SimBoard, AKeyFloodIsDroppedBeyondTheKnobsBuffer) {
    Fixture f;
    auto knob = f.board.openKnob();
    ASSERT_TRUE(knob->open());
    size_t queued = 0;
    // `turnKnob` returns whether the code was queued, so summing its results counts the accepted
    // codes out of 100 000.
    for (uint32_t k = 0; k < 100000; ++k) queued += f.board.turnKnob(k);
    EXPECT_EQ(queued, hal::sim::SimBoard::kKnobQueue);
    std::vector<uint32_t> codes;
    uint32_t code = 0;
    while (knob->readEvent(code)) codes.push_back(code);
    ASSERT_EQ(codes.size(), hal::sim::SimBoard::kKnobQueue);
    // The first `kKnobQueue` codes are kept and the later ones are dropped, so the queue holds 0
    // to `kKnobQueue` - 1.
    EXPECT_EQ(codes.front(), 0u);
    EXPECT_EQ(codes.back(), hal::sim::SimBoard::kKnobQueue - 1);
    // Taken, it takes keys again.
    EXPECT_TRUE(f.board.turnKnob(7));
    ASSERT_TRUE(knob->readEvent(code));
    EXPECT_EQ(code, 7u);
}

TEST(KnobPipe, KeyNamesAndCodes) {
    namespace k = hal::knob;
    // In these cases a name is matched without regard to case, and a number is taken in hex with
    // "0x" or in decimal. Any value up to 32 bits is accepted, even one that is not a named key
    // ("7"). Anything wider, negative, with trailing or inner text, or empty is refused.
    struct Case {
        const char* text;
        bool known;
        uint32_t code;
    } cases[] = {
        {"left", true, k::kLeft},
        {"Right", true, k::kRight},
        {"OK", true, k::kOk},
        {"back", true, k::kBack},
        {"mode", true, k::kMode},
        {"0x01000033", true, k::kLeft},
        {"16777268", true, k::kRight},
        {"7", true, 7},
        {"0xFFFFFFFF", true, 0xFFFFFFFFu},
        {"0x100000000", false, 0},  // wider than a code
        {"-1", false, 0},
        {"lefty", false, 0},
        {"ok ok", false, 0},
        {"12abc", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t code = 0;
        EXPECT_EQ(hal::sim::knobCodeOfText(c.text, code), c.known);
        // `code` is checked only for accepted text, since nothing is promised about it on refusal.
        if (c.known) {
            EXPECT_EQ(code, c.code);
        }
    }
}

// Reads knob events until `count` arrived or none came for 2 s.
std::vector<uint32_t> knobEvents(hal::KnobDevice& knob, size_t count) {
    // Each wake drains every queued event, so the result can hold more than `count`.
    std::vector<uint32_t> codes;
    while (codes.size() < count) {
        pollfd ready{knob.fd(), POLLIN, 0};
        if (::poll(&ready, 1, 2000) != 1) break;
        uint32_t code = 0;
        while (knob.readEvent(code)) codes.push_back(code);
    }
    return codes;
}

// A short or failed write fails the test, so a later missing event cannot be blamed on a partial
// write.
void writeAll(int fd, const std::string& text) {
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// Keys written into the pipe reach the knob device in order, one event per
// line, whatever the pieces they are written in, from one writer after the
// other; the board's own back door feeds the same queue.
TEST(KnobPipe, KeysWrittenIntoThePipeAreKnobEvents) {
    namespace k = hal::knob;
    Fixture f;
    auto knob = f.board.openKnob();
    ASSERT_TRUE(knob->open());
    // The board makes a named pipe called `knob` in its state folder.
    const std::string pipe = f.dir.path().toStdString() + "/knob";
    // On a FIFO, a non-blocking write-only open fails when nothing has it open for reading, so
    // success here shows that the board holds the read end.
    int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0) << std::strerror(errno);
    // From this text, "left", "RIGHT" and "  ok \r" (trimmed) become keys. "bogus" and the empty
    // line are skipped, and "0x01000063" is expected as `kMode`. The trailing "ba" has no newline
    // yet, so it waits, and four events are expected.
    writeAll(writer, "left\nRIGHT\n  ok \r\nbogus\n\n0x01000063\nba");
    EXPECT_EQ(knobEvents(*knob, 4), (std::vector<uint32_t>{k::kLeft, k::kRight, k::kOk, k::kMode}));
    // The back-door key goes into the queue before the rest of the partial line arrives, so
    // `kLeft` comes before `kBack`.
    f.board.turnKnob(k::kLeft);
    writeAll(writer, "ck\n");  // the rest of a line
    ::close(writer);
    EXPECT_EQ(knobEvents(*knob, 2), (std::vector<uint32_t>{k::kLeft, k::kBack}));
    // The first writer has gone; the next one is heard all the same.
    writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0) << std::strerror(errno);
    // The 200-character line is dropped as a whole; only "ok" after it becomes an event.
    writeAll(writer, std::string(200, 'x') + "\nok\n");  // an overlong line is skipped whole
    ::close(writer);
    EXPECT_EQ(knobEvents(*knob, 1), (std::vector<uint32_t>{k::kOk}));
    uint32_t code = 0;
    // No stray event remains from the skipped lines.
    EXPECT_FALSE(knob->readEvent(code));
}

// Something other than a named pipe in the pipe's place is left alone; a
// board without a knob makes no pipe.
TEST(KnobPipe, NoPipeWhereItCannotBeOrIsNotWanted) {
    {
        QTemporaryDir dir;
        const std::string path = dir.path().toStdString() + "/knob";
        {
            // The planted file holds "keep me\n", which is 8 bytes; its size below shows that the
            // board neither truncated nor replaced it.
            std::FILE* planted = std::fopen(path.c_str(), "w");
            ASSERT_NE(planted, nullptr);
            std::fputs("keep me\n", planted);
            std::fclose(planted);
        }
        SimBoard board(BoardConfig::builtIn(), dir.path().toStdString());
        struct stat st;
        // `lstat` checks the entry itself, which must still be a regular file.
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_size, 8);
        auto knob = board.openKnob();
        ASSERT_TRUE(knob->open());
        board.turnKnob(hal::knob::kOk);  // the back door of the board still works
        EXPECT_EQ(knobEvents(*knob, 1), std::vector<uint32_t>{hal::knob::kOk});
    }
    {
        QTemporaryDir dir;
        BoardConfig config = BoardConfig::builtIn();
        // With the knob turned off, the board must create no `knob` entry at all.
        config.knob = false;
        SimBoard board(config, dir.path().toStdString());
        EXPECT_NE(::access((dir.path().toStdString() + "/knob").c_str(), F_OK), 0);
    }
}

// A single model serves both buses. On SPI, each byte comes back one higher than the byte sent. On
// I2C, a write keeps its first byte and a read returns that byte repeated, so reading any register
// gives the register number back. A write of zero bytes is not handled.
class EchoChip : public hal::sim::SpiChipModel, public hal::sim::I2cChipModel {
public:
    void transfer(const uint8_t* tx, uint8_t* rx, size_t n) override {
        for (size_t i = 0; i < n; ++i) rx[i] = static_cast<uint8_t>(tx[i] + 1);
    }
    bool write(const uint8_t* data, size_t) override {
        reg = data[0];
        return true;
    }
    bool read(uint8_t* data, size_t n) override {
        std::memset(data, reg, n);
        return true;
    }
    uint8_t reg = 0;
};

TEST(SimBoard, ChipModelsAnswerOnTheirBus) {
    Fixture f;
    auto chip = std::make_shared<EchoChip>();
    // The model is attached to SPI bus 1 and to I2C bus 0 at address 0x48.
    f.board.attachSpiModel(1, chip);
    f.board.attachI2cModel(0, 0x48, chip);
    uint8_t tx[2] = {1, 2}, rx[2] = {};
    ASSERT_TRUE(f.board.openSpi(1)->transfer(tx, rx, 2));
    // tx {1, 2} comes back as {2, 3}.
    EXPECT_EQ(rx[1], 3);
    ASSERT_TRUE(f.board.openSpi(4)->transfer(tx, rx, 2));
    EXPECT_EQ(rx[0], 0xFF);  // empty chip select: the line floats high
    auto i2c = f.board.openI2c(0);
    uint8_t v = 0;
    // `readRegister` writes 0x21 and then reads, so the echo gives 0x21.
    ASSERT_TRUE(i2c->readRegister(0x48, 0x21, &v, 1));
    EXPECT_EQ(v, 0x21);
    EXPECT_FALSE(i2c->read(0x49, &v, 1));  // nobody at that address: NACK
}

TEST(SimBoard, RegisterWindowHoldsTheChipId) {
    Fixture f;
    auto w = f.board.openRegisterWindow();
    ASSERT_TRUE(w->map(hal::soc::kWindowBase, hal::soc::kWindowLength));
    // The first word of the chip id appears at `kUidOffset` in the mapped window. An ordinary
    // offset keeps what was written, and a read at the window's length, just past its end, gives
    // 0.
    EXPECT_EQ(w->read32(hal::soc::kUidOffset), BoardConfig::builtIn().uid[0]);
    w->write32(0x10, 0x1234);
    EXPECT_EQ(w->read32(0x10), 0x1234u);
    EXPECT_EQ(w->read32(hal::soc::kWindowLength), 0u);  // outside the window
}

TEST(SimBoard, ShellRecordsAndNeverRuns) {
    Fixture f;
    std::string marker = f.dir.path().toStdString() + "/ran";
    // The shell reports success (0) and logs the command, but the marker file never appears, so
    // nothing was executed.
    EXPECT_EQ(f.board.shell().run("touch " + marker), 0);
    EXPECT_NE(::access(marker.c_str(), F_OK), 0);
    EXPECT_EQ(f.board.shellLog(), std::vector<std::string>{"touch " + marker});
}

// The FPGA hears its bus only as its pads say: selected, command word while
// the command pad is released, data while it is asserted, nothing in reset.
TEST(SimBoard, FpgaDecodesOnlyWhatItsPadsLetThrough) {
    using namespace hal::soc::pads;
    struct Case {
        const char* name;
        // Pad states for select, the command phase, the data phase and reset, and whether the
        // write should land.
        uint32_t sel, cmdPhase, dataPhase, reset;
        bool lands;
    } cases[] = {
        {"steered right", kPadAsserted, kPadReleased, kPadAsserted, kPadReleased, true},
        {"not selected", kPadReleased, kPadReleased, kPadAsserted, kPadReleased, false},
        {"command pad stuck in data", kPadAsserted, kPadAsserted, kPadAsserted, kPadReleased,
         false},
        {"held in reset", kPadAsserted, kPadReleased, kPadAsserted, kPadAsserted, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh board per case keeps a write that landed in one case from showing in the next.
        Fixture f;
        auto window = f.board.openRegisterWindow();
        ASSERT_TRUE(window->map(hal::soc::kWindowBase, hal::soc::kWindowLength));
        auto spi = f.board.openSpi(1);
        window->write32(kFpga0Rst, c.reset);
        window->write32(kSpiSel0, c.sel);
        // An access sends the 32-bit command word low byte first during the command phase, then
        // one data byte during the data phase, using the case's pad states for both.
        auto access = [&](uint32_t word, uint8_t out, uint8_t* in) {
            window->write32(kFpga0Cmd, c.cmdPhase);
            uint8_t cmd[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16),
                              uint8_t(word >> 24)};
            spi->transfer(cmd, nullptr, 4);
            window->write32(kFpga0Cmd, c.dataPhase);
            spi->transfer(&out, in, 1);
        };
        uint8_t ignored = 0;
        // 0xFF290004 is sent as 04 00 29 FF: a write (0x04) to register 0x29 = 41 with mask 0xFF,
        // the same layout that `writeFpgaRegister` uses elsewhere.
        access(0xFF290004, 0x5A, &ignored);  // write register 41, mask 0xFF
        // Read it back over a correctly steered bus.
        window->write32(kFpga0Rst, kPadReleased);
        window->write32(kSpiSel0, kPadAsserted);
        window->write32(kFpga0Cmd, kPadReleased);
        // A read (0x05) of register 41 with mask 0, sent with correct pads, so only the first
        // write decides what comes back.
        uint8_t cmd[4] = {0x05, 0x00, 41, 0x00};
        spi->transfer(cmd, nullptr, 4);
        window->write32(kFpga0Cmd, kPadAsserted);
        uint8_t filler = 0xFF, value = 0;
        spi->transfer(&filler, &value, 1);
        EXPECT_EQ(value, c.lands ? 0x5A : 0x00);
        // The model's register is checked as well, so a bad readback path cannot hide a write that
        // was dropped.
        EXPECT_EQ(f.board.fpga().reg(41), c.lands ? 0x5A : 0x00);
    }
}

// The FPGA loads its configuration from its flash as a configuration loader
// does: only one whose length and checksum hold. Anything else (programming
// cut short, an erased or foreign flash) leaves it unconfigured: its
// registers read nothing. A new board comes with the configuration of its
// board file.
TEST(SimBoard, FpgaRunsOnlyAWholeConfigurationFromItsFlash) {
    // Register 31 of a configured FPGA is expected to read this version's last byte, 0x24.
    const uint8_t version[4] = {0x05, 0x13, 0x12, 0x24};
    // A whole configuration of 0x20000 bytes that the loader must accept.
    const std::vector<uint8_t> whole = hal::sim::fpga_configuration::make(version, 0x20000);
    auto cut = whole;
    // From 0x8000 on, the bytes are left erased, as if programming had stopped partway.
    std::fill(cut.begin() + 0x8000, cut.end(), 0xFF);
    auto flipped = whole;
    flipped[0x1234] ^= 0x10;
    const std::vector<uint8_t> erased;
    std::vector<uint8_t> foreign(0x1000);
    // 4096 bytes of a fixed pattern that is not a configuration.
    for (size_t i = 0; i < foreign.size(); ++i) foreign[i] = uint8_t(i * 37 + 11);
    const struct {
        const char* what;
        // A null `flash` means no flash file is written before the board is built.
        const std::vector<uint8_t>* flash;  // nothing: no flash file yet
        uint8_t year;                       // register 31; 0 unconfigured
    } cases[] = {
        {"whole configuration", &whole, 0x24},
        {"programming cut short", &cut, 0},
        {"one bit changed", &flipped, 0},
        {"erased flash", &erased, 0},
        {"foreign data", &foreign, 0},
        {"new board", nullptr, BoardConfig::builtIn().fpga.version[3]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        if (c.flash) {
            // The full flash image starts erased (0xFF) and is overlaid with the case's bytes. It
            // is written as `fpga-flash-a.bin` before the board is constructed, because the board
            // loads the FPGA when it is built.
            std::vector<uint8_t> chip(hal::sim::SpiNorFlash::kSize, 0xFF);
            std::copy(c.flash->begin(), c.flash->end(), chip.begin());
            QFile file(dir.path() + "/fpga-flash-a.bin");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(reinterpret_cast<const char*>(chip.data()), qint64(chip.size()));
        }
        SimBoard board(BoardConfig::builtIn(), dir.path().toStdString());
        // A refused image leaves register 31 at 0. A new board takes its year from the built-in
        // description.
        EXPECT_EQ(board.fpga(0).reg(31), c.year);
        if (c.year == 0) {
            // An unconfigured FPGA must also raise no interrupt.
            EXPECT_FALSE(board.fpga(0).interruptPending());
        }
    }
}

}  // namespace
