// Panel keys and the USB stick moved by the PC tool through the simulated
// board's pipes, and the tool's clear failures when no board can take them.
#include "tools/kelctl/key_pipe.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "hal/knob_device.h"
#include "hal/sim/sim_board.h"
#include "tools/kelctl/usb_pipe.h"

namespace {

using hal::sim::BoardConfig;
using hal::sim::SimBoard;

// Gathers knob codes until at least `count` have come, sleeping in poll for up to `waitMs` each
// round. Each wake drains every queued event, so it can return more than `count`. It stops early
// when poll reports no readable event in time, so a missing key shows up as a short vector and
// does not hang the test: with a count of 5, three arrivals and then silence return those three
// after `waitMs`.
std::vector<uint32_t> knobEvents(hal::KnobDevice& knob, size_t count, int waitMs = 2000) {
    std::vector<uint32_t> codes;
    while (codes.size() < count) {
        pollfd ready{knob.fd(), POLLIN, 0};
        if (::poll(&ready, 1, waitMs) != 1) break;
        uint32_t code = 0;
        while (knob.readEvent(code)) codes.push_back(code);
    }
    return codes;
}

TEST(KeyPipe, ToolPressesKeysOnTheBoard) {
    namespace k = hal::knob;
    QTemporaryDir dir;
    // The temporary folder is the board's state folder, and the tool is pointed at it through
    // `stateDir()` to find the board's pipe.
    SimBoard board(BoardConfig::builtIn(), dir.path().toStdString());
    // The knob is opened before any key is sent, and the events are then read from it.
    auto knob = board.openKnob();
    ASSERT_TRUE(knob->open());
    std::string error;
    // Names are matched without regard to case ("OK"), and a numeric code is taken as it stands;
    // the expectation below maps "0x010000B7" to `kBack`.
    ASSERT_EQ(kelctl::sendKeys(board.stateDir(), {"right", "right", "OK", "0x010000B7", "mode"},
                               1000, error),
              kelctl::Status::Ok)
        << error;
    // The five keys must arrive as five events, in the order they were sent.
    EXPECT_EQ(knobEvents(*knob, 5),
              (std::vector<uint32_t>{k::kRight, k::kRight, k::kOk, k::kBack, k::kMode}));
}

// Every case goes through `sendKeys` against the one live board, and at the end its knob must have
// received nothing.
TEST(KeyPipe, ToolFailsClearlyAndWritesNothingItCannotDeliver) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    SimBoard board(BoardConfig::builtIn(), root + "/live");
    auto knob = board.openKnob();
    ASSERT_TRUE(knob->open());
    ::mkdir((root + "/never").c_str(), 0755);
    ::mkdir((root + "/stale").c_str(), 0755);
    // A named pipe with no reader: the tool is expected to tell this apart from a folder with no
    // pipe at all ("is missing").
    ASSERT_EQ(::mkfifo((root + "/stale/knob").c_str(), 0600), 0);  // left by a board that stopped
    ::mkdir((root + "/planted").c_str(), 0755);
    // This creates an empty regular file where the pipe would be, which the tool must refuse to
    // write into.
    std::fclose(std::fopen((root + "/planted/knob").c_str(), "w"));
    struct Case {
        const char* name;
        std::string folder;
        std::vector<std::string> keys;
        kelctl::Status status;
        const char* says;
    } cases[] = {
        {"unknown key after good ones",
         root + "/live",
         {"left", "sideways"},
         kelctl::Status::Usage,
         "unknown key \"sideways\""},
        {"no such folder", root + "/missing", {"ok"}, kelctl::Status::Usage, "is not a folder"},
        {"no board ever ran there",
         root + "/never",
         {"ok"},
         kelctl::Status::ConnectionRefused,
         "is missing"},
        {"nothing reads the pipe",
         root + "/stale",
         {"ok"},
         kelctl::Status::ConnectionRefused,
         "no simulated board reads"},
        {"a file in the pipe's place",
         root + "/planted",
         {"ok"},
         kelctl::Status::Usage,
         "not a named pipe"},
    };
    // Each case must give the expected status and an error whose text contains the expected
    // phrase.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // A 300 ms limit keeps the refused cases short.
        EXPECT_EQ(kelctl::sendKeys(c.folder, c.keys, 300, error), c.status);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    // Not even the good key before the unknown one was pressed.
    EXPECT_TRUE(knobEvents(*knob, 1, 200).empty());
}

// The stick goes in and out on the tool's word; a word that is no action,
// or a folder with no board that has a stick, is refused with a reason and
// moves nothing.
TEST(UsbPipe, ToolPlugsAndPullsTheStick) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    // This board gets `root` as its third argument; the one at `/rootless` gets none, and the case
    // list expects moving that board's stick to be refused with "usb is missing".
    SimBoard board(BoardConfig::builtIn(), root + "/sim", root);
    SimBoard rootless(BoardConfig::builtIn(), root + "/rootless");
    // This checks `done` up to 200 times, 10 ms apart, which is about 2 s. It returns a final
    // `done()` so that a change landing on the last wait still counts.
    auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 200 && !done(); ++i) ::poll(nullptr, 0, 10);
        return done();
    };
    std::string error;
    // The stick moves after the tool returns, so its state is waited for instead of read at once.
    ASSERT_EQ(kelctl::moveStick(root + "/sim", "plug", 1000, error), kelctl::Status::Ok) << error;
    EXPECT_TRUE(waitFor([&] { return board.stickPlugged(); }));
    // "Pull" with a capital letter is accepted like "pull".
    ASSERT_EQ(kelctl::moveStick(root + "/sim", "Pull", 1000, error), kelctl::Status::Ok) << error;
    EXPECT_TRUE(waitFor([&] { return !board.stickPlugged(); }));

    struct Case {
        const char* name;
        std::string folder;
        std::string action;
        kelctl::Status status;
        const char* says;
    } cases[] = {
        {"neither plug nor pull", root + "/sim", "plugin", kelctl::Status::Usage,
         "unknown stick action \"plugin\""},
        {"no such folder", root + "/missing", "plug", kelctl::Status::Usage, "is not a folder"},
        {"a board without a root", root + "/rootless", "plug", kelctl::Status::ConnectionRefused,
         "usb is missing"},
    };
    // The same `error` string is reused across the cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kelctl::moveStick(c.folder, c.action, 300, error), c.status);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    ::poll(nullptr, 0, 100);
    // After the pull and the refused plug attempts, neither board may have a stick in.
    EXPECT_FALSE(board.stickPlugged());
    EXPECT_FALSE(rootless.stickPlugged());
}

}  // namespace
