// The serial control link on the simulated board's line (a pseudo-terminal):
// frames written at the far end, answers read there, and the line's record
// of RTS and writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include "core/global.h"
#include "hal/sim/serial_line.h"
#include "tests/support/test_root.h"
#include "tests/transport/fake_card.h"
#include "tests/transport/net_helpers.h"
#include "transport/serial_modules.h"
#include "transport/uart_inout.h"

namespace {

using namespace std::chrono_literals;
using hal::sim::SerialLineLog;
using nettest::Bytes;
using nettest::join;

// Same echo request as the links test: the answer brings `tag` back at body offset 11, which
// expectEcho checks.
Bytes echoRequest(uint8_t tag) {
    return kelctl::encodeRequest(
        kelctl::makeBody(kelctl::kLocalAddress, kelctl::kPcAddress, 0xA1, {4, tag}));
}

class SerialLinkTest : public ::testing::Test {
protected:
    // The shared pass-through port global is reset before each test, so no value from an earlier
    // test reaches the link.
    void SetUp() override { g_passby_trans_port = 255; }
    void TearDown() override {
        // The link is destroyed first, then the far end is closed if start() opened it.
        uart.reset();
        if (far >= 0) ::close(far);
    }

    void start() {
        Qz_uart_inout::Options o;
        o.passThroughWait = 300ms;
        uart = std::make_unique<Qz_uart_inout>(o, card);
        ASSERT_EQ(uart->initialize(), 0);
        // O_NONBLOCK lets readFrame read only what poll reported, and raw mode below keeps the
        // bytes unaltered.
        far = ::open(root.board().serialPeerPath(2).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(far, 0);
        termios tio{};
        ::tcgetattr(far, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(far, TCSANOW, &tio);
    }
    void write(const Bytes& b) { ASSERT_EQ(::write(far, b.data(), b.size()), ssize_t(b.size())); }
    // The next frame at the far end, cut from whatever arrives.
    bool readFrame(Bytes& frame, int timeoutMs = 3000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // Bytes left over from an earlier read are cut first, since one read can hold more
            // than one frame; used bytes are erased so the next call starts after the frame.
            while (!pending.empty()) {
                bool complete = false;
                size_t used = cutter.feed(pending.data(), pending.size(), frame, complete);
                pending.erase(pending.begin(), pending.begin() + used);
                if (complete) return true;
            }
            // The time left is worked out again on each pass; once it is gone, or poll times out,
            // there is no frame.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{far, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return false;
            uint8_t buffer[4096];
            ssize_t n = ::read(far, buffer, sizeof buffer);
            // A read that returns 0 or -1 adds nothing, and the loop polls again.
            if (n > 0) pending.insert(pending.end(), buffer, buffer + n);
        }
    }
    void expectEcho(uint8_t tag) {
        Bytes wire;
        ASSERT_TRUE(readFrame(wire)) << "no answer for " << int(tag);
        kelctl::Answer a;
        // The frame must decode and be long enough to hold offset 11 before the tag is compared.
        ASSERT_EQ(kelctl::decodeAnswer(wire, a), kelctl::Status::Ok);
        ASSERT_GE(a.body.size(), 12u);
        EXPECT_EQ(a.body[11], tag);
    }
    void expectSilence() {
        Bytes wire;
        // 150 ms with no whole frame at the far end.
        EXPECT_FALSE(readFrame(wire, 150));
    }

    TestRoot root;
    FakeCard card;
    std::unique_ptr<Qz_uart_inout> uart;
    int far = -1;
    // Kept between readFrame calls, so a half frame, or a second frame from the same read, waits
    // for the next call.
    FrameCutter cutter;
    Bytes pending;
};

TEST_F(SerialLinkTest, FramesAreCutFromTheByteStream) {
    start();
    Bytes split = echoRequest(1);
    const struct {
        const char* what;
        std::vector<Bytes> writes;  // with a pause between, so that each is its own read
        std::vector<uint8_t> answered;
    } cases[] = {
        {"a frame split over two reads",
         {Bytes(split.begin(), split.begin() + 6), Bytes(split.begin() + 6, split.end())},
         {1}},
        {"two frames in one read", {join({echoRequest(2), echoRequest(3)})}, {2, 3}},
        {"noise around a frame", {join({{0x11, 0x5A, 0x22}, echoRequest(4), {0x5A, 0x33}})}, {4}},
        {"bad check byte, then a good frame",
         {join({nettest::withWrongCheck(nettest::taggedBody(9)), echoRequest(5)})},
         {5}},
        {"command without a handler: the line stays quiet", {nettest::tagged(6)}, {}},
        {"open frame restarted by a new start", {join({{0xA5, 0x10, 0x20}, echoRequest(7)})}, {7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Bytes& w : c.writes) {
            write(w);
            // The 20 ms pause lets each write reach the link as its own read.
            std::this_thread::sleep_for(20ms);
        }
        for (uint8_t tag : c.answered) expectEcho(tag);
        // After the expected answers, silence shows that nothing else was answered, such as the
        // frame with the bad check byte or the command without a handler.
        expectSilence();
    }
}

TEST_F(SerialLinkTest, RtsIsLowExactlyWhileAnAnswerIsWritten) {
    Bytes cardAnswer =
        kelctl::encodeRequest(kelctl::makeBody(kelctl::kPcAddress, 0x0001, 0x61, {0, 9}));
    // Each frame handed to the card gets this answer 50 ms later, sent through
    // answerTheOwner-style delivery with port value 1.
    card.onHandOver = [&](const Bytes&) { card.answerLater(1, cardAnswer, 50ms); };
    start();
    auto line = root.board().serialLine(2);
    write(echoRequest(1));
    expectEcho(1);
    write(nettest::tagged(2, 0x0001));  // a card's answer, passed through
    Bytes wire;
    ASSERT_TRUE(readFrame(wire));
    kelctl::Answer got, sent;
    ASSERT_EQ(kelctl::decodeAnswer(wire, got), kelctl::Status::Ok);
    ASSERT_EQ(kelctl::decodeAnswer(cardAnswer, sent), kelctl::Status::Ok);
    EXPECT_EQ(got.body, sent.body);
    // A card frame that came in on the serial link is handed over with port value 1.
    EXPECT_EQ(card.portAtHandOver(), 1);

    // The bytes reach the far end before the link has drained the line and
    // raised RTS again: wait for the second answer to end.
    auto drains = [&] {
        const auto events = line->events();
        size_t n = 0;
        for (const auto& e : events) n += e.kind == SerialLineLog::Kind::Drain;
        // Both answers are done once the log holds two drains and its last event raises RTS.
        return n == 2 && !events.empty() && events.back().kind == SerialLineLog::Kind::RtsHigh;
    };
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (!drains() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);

    // The line at rest is high; each answer: low, the bytes, drained, high.
    bool high = false, sawHigh = false;
    size_t answers = 0, written = 0;
    // The log is walked as a state machine: Rest, then RtsLow to Low, writes to Writing, a drain
    // to Drained, and RtsHigh back to Rest; each RtsHigh after a drain counts as one answer.
    enum { Rest, Low, Writing, Drained } phase = Rest;
    for (const auto& e : line->events()) {
        switch (e.kind) {
            case SerialLineLog::Kind::RtsHigh:
                EXPECT_TRUE(phase == Rest || phase == Drained) << "raised before the drain";
                if (phase == Drained) ++answers;
                high = sawHigh = true;
                phase = Rest;
                break;
            case SerialLineLog::Kind::RtsLow:
                EXPECT_EQ(phase, Rest);
                high = false;
                phase = Low;
                break;
            case SerialLineLog::Kind::Write:
                EXPECT_FALSE(high) << "bytes written with RTS high";
                EXPECT_TRUE(phase == Low || phase == Writing);
                written += e.bytes.size();
                phase = Writing;
                break;
            case SerialLineLog::Kind::Drain:
                EXPECT_EQ(phase, Writing);
                phase = Drained;
                break;
            default:
                // Any other kind of event, such as a change of settings, is allowed only at rest.
                EXPECT_EQ(phase, Rest) << "settings changed in the middle of an answer";
        }
    }
    EXPECT_TRUE(sawHigh);
    EXPECT_TRUE(high) << "the line must end high, ready to receive";
    EXPECT_EQ(answers, 2u);
    // The bytes written are exactly the echo answer, counted as the size of echoRequest(1), plus
    // the card answer.
    EXPECT_EQ(written, echoRequest(1).size() + cardAnswer.size());
}

TEST_F(SerialLinkTest, OnlyTheControlLinksSpeedsAreAccepted) {
    const struct {
        int speed;
        bool opens;
    } cases[] = {{115200, true}, {57600, true},   {9600, true}, {300, true},
                 {14400, false}, {230400, false}, {0, false},   {-9600, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        serial_modules serial;
        // Stdout is captured around serial_init, so its printed messages can be searched.
        testing::internal::CaptureStdout();
        int fd = serial.serial_init(2, c.speed);
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(fd >= 0, c.opens);
        if (!c.opens) {
            EXPECT_NE(printed.find("UartSetSpeed failed!, dev :/dev/ttyS2\n"), std::string::npos)
                << printed;
            EXPECT_NE(printed.find("Open ttyS1 Port Faild!"), std::string::npos) << printed;
        }
    }
}

TEST_F(SerialLinkTest, LinkOnALineThatCannotBeSetUpStaysInactive) {
    Qz_uart_inout::Options o;
    o.speed = 14400;
    Qz_uart_inout link(o, card);
    // 14400 is one of the speeds serial_init refuses, so initialize returns 255 and the link stays
    // inactive instead of running on a line it could not set up.
    EXPECT_EQ(link.initialize(), 255);
    EXPECT_FALSE(link.active());
}

}  // namespace
