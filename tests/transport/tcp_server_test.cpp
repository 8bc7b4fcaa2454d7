// TcpServer alone: what it keeps per client while a client misbehaves.
#include "transport/tcp_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "core/global.h"
#include "core/log_msg.h"
#include "tests/support/test_root.h"
#include "tests/transport/net_helpers.h"

namespace {

using namespace std::chrono_literals;
using nettest::Bytes;
using nettest::closedByPeer;
using nettest::rawConnect;

// Runs the server's passes from the test thread until `done` holds (at most 5 s).
bool serveUntil(TcpServer& server, const std::function<bool()>& done) {
    // The deadline is taken from the steady clock, not from the test clock, so a held G_timeTicks
    // cannot stall the loop. `done` is checked before each pass, so a condition that already holds
    // returns true without calling recvData.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // `done` runs again after every pass, so a condition with a side effect, such as popFrame,
        // runs once per pass and keeps the frame it took.
        server.recvData(10);
    }
    return true;
}

// Lets the shared clock run again when a test that held it ends, so later
// tests in this process see time pass.
struct ClockRunsAgain {
    // Each test declares this first, so it is destroyed last, after the server and the root. It
    // also runs when an ASSERT returns early from the test.
    ~ClockRunsAgain() { G_timeTicks.run(); }
};

// A connection made at tick `at`, once the server has taken it in.
int connectAt(TcpServer& server, uint32_t at) {
    // The tick is held before connecting, so any tick the server reads while taking the connection
    // in is `at`.
    G_timeTicks.hold(at);
    // Comparing against the earlier count lets this work when other clients are already connected.
    size_t before = server.clientCount();
    int fd = rawConnect(server.port());
    // EXPECT, not ASSERT: the fd is returned even if the server never counted the client.
    EXPECT_TRUE(serveUntil(server, [&] { return server.clientCount() > before; }));
    return fd;
}

// Bytes that open a frame, received at tick `at`: the client is active then.
void sendPartialAt(TcpServer& server, int fd, uint32_t at) {
    G_timeTicks.hold(at);
    size_t before = server.heldBytes();
    const uint8_t start[] = {0xA5, 0x01};
    // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE in the
    // test process.
    ASSERT_EQ(::send(fd, start, sizeof start, MSG_NOSIGNAL), 2);
    // Waiting until at least two more bytes are held shows that the server buffered the partial
    // frame at the held tick.
    EXPECT_TRUE(serveUntil(server, [&] { return server.heldBytes() >= before + 2; }));
}

TEST(TcpServer, EndlessFrameKeepsHeldBytesBounded) {
    ClockRunsAgain clock;
    TestRoot root;
    TcpServer server;
    ASSERT_EQ(server.initialize(0, "127.0.0.1"), 0);
    kelctl::Client client;
    ASSERT_EQ(client.connect("127.0.0.1", server.port(), 2000), kelctl::Status::Ok);

    // 256 KiB of filler whose first byte is the same opening byte that sendPartialAt uses.
    Bytes noise(256 * 1024, 0x44);
    noise[0] = 0xA5;
    std::atomic<bool> done{false};
    // The 8 MiB go out on another thread: once the socket buffers fill, a send blocks until
    // recvData drains them, and only the test thread calls recvData.
    std::thread sender([&] {
        for (int i = 0; i < 32; ++i) client.sendRaw(noise.data(), noise.size());  // 8 MiB
        done = true;
    });
    size_t most = 0;
    auto deadline = std::chrono::steady_clock::now() + 30s;
    int quietPasses = 0;
    // The loop stops after five passes in a row once the sender has finished (any pass before that
    // resets the count to 0), or after 30 s.
    while (quietPasses < 5 && std::chrono::steady_clock::now() < deadline) {
        server.recvData(10);
        // The peak matters, not the final value, so it is sampled after every pass.
        most = std::max(most, server.heldBytes());
        quietPasses = done ? quietPasses + 1 : 0;
    }
    sender.join();
    // However much was sent, the server never held more than one maximal frame plus 64 KiB.
    EXPECT_LE(most, Frame::kMaxWire + 64 * 1024);
    EXPECT_FALSE(server.hasFrames());
}

TEST(TcpServer, FullQueueHoldsTheClientBackWithoutLosingOrder) {
    ClockRunsAgain clock;
    TestRoot root;
    TcpServerLimits limits;
    // With at most 4 frames queued, the server must stop reading this client until frames are
    // served, rather than drop any of them.
    limits.maxQueuedFrames = 4;
    TcpServer server(limits);
    ASSERT_EQ(server.initialize(0, "127.0.0.1"), 0);
    kelctl::Client client;
    ASSERT_EQ(client.connect("127.0.0.1", server.port(), 2000), kelctl::Status::Ok);

    constexpr uint16_t kFrames = 300;
    Bytes all;
    for (uint16_t t = 0; t < kFrames; ++t) {
        Bytes w = nettest::tagged(t);
        all.insert(all.end(), w.begin(), w.end());
    }
    // All 300 frames go out in one write, before the server reads any of them.
    ASSERT_EQ(client.sendRaw(all.data(), all.size()), kelctl::Status::Ok);

    uint16_t next = 0;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (next < kFrames && std::chrono::steady_clock::now() < deadline) {
        server.recvData(10);
        ReceivedFrame f;
        // No frame yet: go round for another pass.
        if (!server.popFrame(f)) continue;
        kelctl::Answer a;
        ASSERT_EQ(kelctl::decodeAnswer(f.wire, a), kelctl::Status::Ok);
        // Tags arrive as 0, 1, 2, … in sending order, so nothing was skipped or reordered while
        // the client was held back.
        ASSERT_EQ(nettest::tagOf(a), next);
        // Served: the client's next frame may now be released.
        server.frameServed(f.client);
        ++next;
        // The 4 in the bound pairs with maxQueuedFrames.
        EXPECT_LE(server.heldBytes(), 64 * 1024 + 4 * 32u);
    }
    EXPECT_EQ(next, kFrames);
}

// A whole frame from `fd` at tick `at`, taken and served: the client has worked.
void serveFrameAt(TcpServer& server, int fd, uint32_t at) {
    G_timeTicks.hold(at);
    Bytes request = nettest::tagged(1);
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    ReceivedFrame f;
    // popFrame as the condition both waits for the frame and takes it into `f`.
    ASSERT_TRUE(serveUntil(server, [&] { return server.popFrame(f); }));
    // Marking it served leaves the client free for a later frame.
    server.frameServed(f.client);
}

// Who leaves when a newcomer comes to a full server: a connection that never
// sent a whole frame, the newest of them, whoever has been idle longer; only
// among clients that all sent frames, the one idle longest.
TEST(TcpServer, NewcomerAtTheCapTakesThePlaceOfAConnectionThatNeverWorked) {
    // Traces: in the first case only client 0 worked (at 1005), and of the silent 1 and 2 the
    // newer one is 2. In the second, 2 sent a whole frame at 1040 and 1 only half a frame at 1050,
    // so 1 is the only one without a whole frame. In the third, all worked, last at 1025 (client
    // 1), 1030 (client 0) and 1040 (client 2), so client 1 has been idle longest.
    enum Action { Connect, Frame, HalfFrame };
    struct Step {
        size_t client;
        Action action;
        uint32_t tick;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;  // in the order of their ticks
        size_t leaves;
    } cases[] = {
        {"the newest of the silent ones, not the worker idle longest",
         {{0, Connect, 1000}, {0, Frame, 1005}, {1, Connect, 1010}, {2, Connect, 1020}},
         2},
        {"a half frame is no whole frame",
         {{0, Connect, 1000},
          {0, Frame, 1005},
          {1, Connect, 1010},
          {2, Connect, 1020},
          {2, Frame, 1040},
          {1, HalfFrame, 1050}},
         1},
        {"every client worked: the one idle longest",
         {{0, Connect, 1000},
          {1, Connect, 1010},
          {2, Connect, 1020},
          {1, Frame, 1025},
          {0, Frame, 1030},
          {2, Frame, 1040}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClockRunsAgain clock;
        TestRoot root;
        TcpServerLimits limits;
        // Three places, filled by the steps, so the newcomer is the fourth.
        limits.maxClients = 3;
        TcpServer server(limits);
        ASSERT_EQ(server.initialize(0, "127.0.0.1"), 0);
        std::vector<int> fds(limits.maxClients, -1);
        for (const Step& step : c.steps) {
            if (step.action == Connect) fds[step.client] = connectAt(server, step.tick);
            if (step.action == Frame) serveFrameAt(server, fds[step.client], step.tick);
            if (step.action == HalfFrame) sendPartialAt(server, fds[step.client], step.tick);
        }

        // 1060 comes after every step's tick, so each idle time is measured from here.
        G_timeTicks.hold(1060);
        int newcomer = rawConnect(server.port());
        Bytes request = nettest::tagged(1);
        ASSERT_EQ(::send(newcomer, request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()));
        // Only the newcomer sends a whole frame at this point, so a queued frame shows it was
        // taken in.
        ASSERT_TRUE(serveUntil(server, [&] { return server.hasFrames(); }));

        EXPECT_TRUE(closedByPeer(fds[c.leaves], 1000));
        for (size_t k = 0; k < fds.size(); ++k) {
            if (k != c.leaves) {
                EXPECT_FALSE(closedByPeer(fds[k], 0)) << "client " << k;
            }
        }
        EXPECT_FALSE(closedByPeer(newcomer, 0));
        // One client left and the newcomer took its place, so the count is back to three.
        EXPECT_EQ(server.clientCount(), fds.size());
        // The drop is written to the event log.
        EXPECT_TRUE(root.readFile(kEventLogPath).contains("dropped"));
        for (int fd : fds) ::close(fd);
        ::close(newcomer);
    }
}

// A client's frames go out one at a time: its next only once the one before
// was served, while other clients' frames go meanwhile.
TEST(TcpServer, AClientsNextFrameWaitsUntilItsFrameWasServed) {
    ClockRunsAgain clock;
    TestRoot root;
    TcpServer server;
    ASSERT_EQ(server.initialize(0, "127.0.0.1"), 0);
    int a = rawConnect(server.port());
    int b = rawConnect(server.port());
    // Both of a's frames arrive in a single send.
    Bytes twoOfA = nettest::join({nettest::tagged(1), nettest::tagged(2)});
    ASSERT_EQ(::send(a, twoOfA.data(), twoOfA.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(twoOfA.size()));
    ReceivedFrame first;
    ASSERT_TRUE(serveUntil(server, [&] { return server.popFrame(first); }));
    Bytes ofB = nettest::tagged(3);
    // b's frame is sent only after a's first frame was taken, so b is served while a's frame is
    // still in service.
    ASSERT_EQ(::send(b, ofB.data(), ofB.size(), MSG_NOSIGNAL), static_cast<ssize_t>(ofB.size()));
    ReceivedFrame other;
    ASSERT_TRUE(serveUntil(server, [&] { return server.popFrame(other); }));
    EXPECT_NE(other.client, first.client);
    // Five more passes give a's second frame every chance to surface; it must stay held back.
    for (int k = 0; k < 5; ++k) server.recvData(1);
    EXPECT_FALSE(server.hasFrames()) << "a frame of a client whose frame is in service";

    server.frameServed(first.client);
    ReceivedFrame second;
    // No recvData pass runs between frameServed and popFrame, so a's second frame was already held
    // and only waited for the release.
    ASSERT_TRUE(server.popFrame(second));
    EXPECT_EQ(second.client, first.client);
    kelctl::Answer tag;
    ASSERT_EQ(kelctl::decodeAnswer(second.wire, tag), kelctl::Status::Ok);
    // Tag 2 confirms it is a's second frame, not a repeat of the first.
    EXPECT_EQ(nettest::tagOf(tag), 2);
    ::close(a);
    ::close(b);
}

TEST(TcpServer, ClientsSilentBeyondTheTimeOutAreDropped) {
    ClockRunsAgain clock;
    TestRoot root;
    TcpServerLimits limits;
    // Trace with 100 ticks: silent is idle from 1000, so at 1090 (90) it stays and at 1150 (150)
    // it is dropped. Partial was active at 1080, so at 1150 (70) it stays and at 1250 (170) it is
    // dropped.
    limits.idleTimeoutTicks = 100;
    TcpServer server(limits);
    ASSERT_EQ(server.initialize(0, "127.0.0.1"), 0);
    int silent = connectAt(server, 1000);
    int partial = connectAt(server, 1000);
    // All three connect at 1000, and waiting's request is received at that tick too.
    int waiting = connectAt(server, 1000);
    Bytes request = nettest::tagged(2);
    ASSERT_EQ(::send(waiting, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    // hasFrames, not popFrame: the frame stays queued, so waiting always has a request waiting for
    // service.
    ASSERT_TRUE(serveUntil(server, [&] { return server.hasFrames(); }));  // and never served
    sendPartialAt(server, partial, 1080);

    struct Step {
        uint32_t tick;
        bool silentGone, partialGone;
    };
    const Step steps[] = {{1090, false, false}, {1150, true, false}, {1250, true, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.tick);
        G_timeTicks.hold(step.tick);
        // Three passes at the held tick give the server the chance to check idle times.
        for (int k = 0; k < 3; ++k) server.recvData(0);
        auto gone = [](int fd, bool expected) { return closedByPeer(fd, expected ? 1000 : 0); };
        EXPECT_EQ(gone(silent, step.silentGone), step.silentGone);
        EXPECT_EQ(gone(partial, step.partialGone), step.partialGone);
        // Idle for 250 ticks by the last step, yet kept, because its request was never served.
        EXPECT_FALSE(closedByPeer(waiting, 0)) << "its request still waits to be served";
    }
    for (int fd : {silent, partial, waiting}) ::close(fd);
}

}  // namespace

namespace {

TEST(TcpServer, ListensOnTheAddressItIsGiven) {
    ClockRunsAgain clock;
    TestRoot root;
    TcpServer loopback;
    // Port 0 asks the system for a free port; port() reports the one bound.
    ASSERT_EQ(loopback.initialize(0, "127.0.0.1"), 0);
    int fd = rawConnect(loopback.port());
    EXPECT_GE(fd, 0);
    EXPECT_TRUE(serveUntil(loopback, [&] { return loopback.clientCount() == 1; }));
    ::close(fd);
    TcpServer wrong;
    // An address that does not parse makes initialize fail with 255 and log the reason.
    EXPECT_EQ(wrong.initialize(0, "not-an-address"), 255);
    EXPECT_TRUE(root.readFile(kEventLogPath).contains("not an IPv4 address"));
}

}  // namespace
