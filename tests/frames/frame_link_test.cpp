/*
 * Tests FrameLink, which takes one received wire frame through handle() and either answers it
 * locally, stays silent, drops it, or hands it to the card. A forwarded frame leaves the link in
 * the Waiting state, and the test then calls pollWait() until the card's answer is returned or the
 * wait runs out. The link shares process globals with the tests: pc_cmd_valid, pc_cmd_time,
 * g_passby_trans_port and the G_timeTicks clock. SetUp resets the first and third. Tests that hold
 * the clock call run() at the end so it moves again.
 */
#include "protocol/frame_link.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/global.h"
#include "tests/support/test_root.h"
#include "tests/transport/fake_card.h"
#include "tests/transport/net_helpers.h"
#include "tools/kelctl/client.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// A request no handler knows: the dispatcher's answer is the header alone.
Bytes unknownCommand(uint16_t destination, uint16_t source) {
    // Bytes 4 and 8 are set to values other than zero so the test can see that the answer copies
    // them from the request rather than leaving them zero.
    Bytes body = kelctl::makeBody(destination, source, 0x55, {});
    body[4] = 0x34;  // carried into the answer
    body[8] = 0x77;
    return kelctl::encodeRequest(body);
}

class FrameLinkTest : public ::testing::Test {
protected:
    // The card tests below rely on passNumber 2 as the card port (portAtHandOver, answer(2, ...)).
    // They also rely on the 100 ms limit, which the clock test counts as 10 ticks.
    FrameLink::Config config(bool answerEmpty = true) {
        FrameLink::Config c;
        c.passNumber = 2;
        c.answerEmpty = answerEmpty;
        c.waitLimit = 100ms;
        return c;
    }
    // These globals outlive each test. 255 is the port value a timed-out wait must leave behind,
    // and 0 lets the dropped-frame test show that nothing set the flag.
    void SetUp() override {
        pc_cmd_valid = 0;
        g_passby_trans_port = 255;
    }

    TestRoot root;
    FakeCard card;
};

TEST_F(FrameLinkTest, LocalRequestIsAnsweredBackToTheSender) {
    FrameLink link(config(), card);
    // Holding the clock at 4321 makes the time stamp of the accepted command predictable, so
    // pc_cmd_time can be compared exactly.
    G_timeTicks.hold(4321);
    Bytes answer;
    // The answer must swap the two addresses: it goes to 0xF010 from 0xF100.
    Bytes request = unknownCommand(0xF100, 0xF010);
    ASSERT_EQ(link.handle(request.data(), request.size(), answer), FrameLink::Outcome::Answered);

    kelctl::Answer a;
    ASSERT_EQ(kelctl::decodeAnswer(answer, a), kelctl::Status::Ok);
    EXPECT_EQ(a.destination(), 0xF010);
    EXPECT_EQ(a.source(), 0xF100);
    EXPECT_EQ(a.body.size(), 10u);  // TCP answers a result of 0 with the header alone
    EXPECT_EQ(a.body[4], 0x34);
    EXPECT_EQ(a.body[8], 0x77);
    EXPECT_EQ(a.command(), 0x55);
    EXPECT_EQ(pc_cmd_valid, 1);
    EXPECT_EQ(pc_cmd_time, 4321u);
    EXPECT_EQ(link.state(), FrameLink::State::Idle);
    // Releases the held clock so that later tests see it move.
    G_timeTicks.run();
}

TEST_F(FrameLinkTest, EmptyResultIsNotAnsweredOnLinksThatStaySilent) {
    // With answerEmpty off, a result of 0 produces Silent and leaves the answer buffer untouched.
    FrameLink link(config(false), card);
    Bytes answer;
    Bytes request = unknownCommand(0xF100, 0xF010);
    EXPECT_EQ(link.handle(request.data(), request.size(), answer), FrameLink::Outcome::Silent);
    EXPECT_TRUE(answer.empty());
}

TEST_F(FrameLinkTest, BrokenFramesAreDroppedWithoutSideEffects) {
    FrameLink link(config(), card);
    Bytes good = unknownCommand(0xF100, 0xF010);
    // Each case breaks one layer: the check byte, the closing byte, a body with no room for a
    // command, and bytes that are not a frame at all.
    const std::pair<const char*, Bytes> cases[] = {
        {"bad check byte", nettest::withWrongCheck(kelctl::makeBody(0xF100, 0xF010, 0x55, {}))},
        {"no end byte", Bytes(good.begin(), good.end() - 1)},
        {"header only", kelctl::encodeRequest(Bytes(9, 0))},
        {"garbage", Bytes{0x01, 0x02, 0x03}},
    };
    for (const auto& c : cases) {
        Bytes answer;
        EXPECT_EQ(link.handle(c.second.data(), c.second.size(), answer),
                  FrameLink::Outcome::Dropped)
            << c.first;
        EXPECT_TRUE(answer.empty()) << c.first;
    }
    // Nothing reached the dispatcher or the card for any broken frame.
    EXPECT_EQ(pc_cmd_valid, 0);
    EXPECT_TRUE(card.handed().empty());
}

TEST_F(FrameLinkTest, CardFrameIsHandedOverAndAnsweredWhenTheCardAnswers) {
    FrameLink link(config(), card);
    // A ready flag left set must be cleared before the hand-over, which readyAtHandOver checks.
    card.raiseReady();  // left over from an earlier exchange
    // Destination 0x0001 from source 0xF010 is forwarded, whereas the same destination from 0xF011
    // (see below) is not.
    Bytes request = unknownCommand(0x0001, 0xF010);
    Bytes answer;
    ASSERT_EQ(link.handle(request.data(), request.size(), answer), FrameLink::Outcome::Forwarded);
    EXPECT_TRUE(answer.empty());
    EXPECT_EQ(link.state(), FrameLink::State::Waiting);
    ASSERT_EQ(card.handed().size(), 1u);
    EXPECT_EQ(card.handed()[0].size(), 11u);  // the whole body with its check byte
    EXPECT_EQ(card.portAtHandOver(), 2);
    EXPECT_FALSE(card.readyAtHandOver());

    // Each pollWait services the card once.
    EXPECT_EQ(link.pollWait(answer), FrameLink::WaitResult::Waiting);
    EXPECT_EQ(card.services(), 1);
    card.raiseReady();  // ready, but nothing queued for this link yet
    EXPECT_EQ(link.pollWait(answer), FrameLink::WaitResult::Waiting);

    Bytes cardAnswer = unknownCommand(0xF010, 0x0001);
    // The answer queued on port 2 is returned by the next poll, which also clears the card's ready
    // flag.
    card.answer(2, cardAnswer);
    EXPECT_EQ(link.pollWait(answer), FrameLink::WaitResult::Answered);
    EXPECT_EQ(answer, cardAnswer);
    EXPECT_FALSE(card.answerReady());
    EXPECT_EQ(link.state(), FrameLink::State::Idle);
}

TEST_F(FrameLinkTest, CardAddressFromAnotherSourceIsDispatchedLocally) {
    FrameLink link(config(), card);
    Bytes request = unknownCommand(0x0001, 0xF011);
    Bytes answer;
    EXPECT_EQ(link.handle(request.data(), request.size(), answer), FrameLink::Outcome::Answered);
    EXPECT_TRUE(card.handed().empty());
}

// The clock is not held here, so the 100 ms limit passes in real time. The 5 s deadline only stops
// the loop from hanging if the wait never ends.
TEST_F(FrameLinkTest, SilentCardEndsTheWaitAndItsLateAnswerIsDiscarded) {
    FrameLink link(config(), card);
    Bytes request = unknownCommand(0x0001, 0xF010);
    Bytes answer;
    ASSERT_EQ(link.handle(request.data(), request.size(), answer), FrameLink::Outcome::Forwarded);
    auto deadline = std::chrono::steady_clock::now() + 5s;
    FrameLink::WaitResult r = FrameLink::WaitResult::Waiting;
    while (r == FrameLink::WaitResult::Waiting && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        r = link.pollWait(answer);
    }
    ASSERT_EQ(r, FrameLink::WaitResult::TimedOut);
    EXPECT_EQ(link.state(), FrameLink::State::Idle);
    // A timed-out wait gives the port back to 255.
    EXPECT_EQ(g_passby_trans_port, 255);

    // The card answers the old request after all; the next request must not get that answer.
    card.answer(2, unknownCommand(0xF010, 0x0001));
    // A new forward must discard the stale answer queued before it, so even with ready raised the
    // poll still reports Waiting.
    ASSERT_EQ(link.handle(request.data(), request.size(), answer), FrameLink::Outcome::Forwarded);
    card.raiseReady();
    EXPECT_EQ(link.pollWait(answer), FrameLink::WaitResult::Waiting);
}

// Trace: from 0xFFFFFFFA, 9 ticks reach 3 past the wrap. With one tick lost there, the wait must
// survive 10 advances and end at the 11th.
TEST_F(FrameLinkTest, AnswerWaitIsCountedOnTheProcessClock) {
    // The wait limit is 10 ticks: it ends with the process clock, not with
    // some clock of the link's own.
    G_timeTicks.hold(0xFFFFFFFA);  // and across the wrap
    FrameLink link(config(), card);
    Bytes request = unknownCommand(0x0001, 0xF010);
    Bytes answer;
    ASSERT_EQ(link.handle(request.data(), request.size(), answer), FrameLink::Outcome::Forwarded);
    G_timeTicks.advance(9);  // one of the ticks is lost at the wrap
    EXPECT_EQ(link.pollWait(answer), FrameLink::WaitResult::Waiting);
    G_timeTicks.advance(1);
    EXPECT_EQ(link.pollWait(answer), FrameLink::WaitResult::Waiting);
    G_timeTicks.advance(1);
    EXPECT_EQ(link.pollWait(answer), FrameLink::WaitResult::TimedOut);
    // Releases the held clock for later tests.
    G_timeTicks.run();
}

}  // namespace
