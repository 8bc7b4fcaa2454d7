// The TCP control link end to end over loopback: a networkManage on a free
// port, a scripted sending card, and clients built on the kelctl library.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <thread>

#include "core/config_engine.h"
#include "core/global.h"
#include "core/log_msg.h"
#include "tests/support/test_root.h"
#include "tests/transport/fake_card.h"
#include "tests/transport/net_helpers.h"
#include "transport/network_manage.h"

namespace {

using namespace std::chrono_literals;
using nettest::Bytes;
using nettest::join;
using nettest::tagged;

class TcpLinkTest : public ::testing::Test {
protected:
    void SetUp() override { g_passby_trans_port = 255; }
    void TearDown() override {
        net.reset();
        G_timeTicks.run();  // a test may have moved the clock by hand
    }

    static networkManage::Options options() {
        networkManage::Options o;
        o.listenAddress = "127.0.0.1";
        o.port = 0;
        o.passThroughWait = 300ms;
        return o;
    }
    void start(const networkManage::Options& o = options()) {
        net = std::make_unique<networkManage>(o, card);
        ASSERT_EQ(net->initialize(), 0);
        ASSERT_TRUE(net->listening());
    }
    std::unique_ptr<kelctl::Client> connect() {
        auto c = std::make_unique<kelctl::Client>();
        EXPECT_EQ(c->connect("127.0.0.1", net->port(), 2000), kelctl::Status::Ok) << c->error();
        c->setTimeout(3000);
        return c;
    }
    static void send(kelctl::Client& c, const Bytes& bytes) {
        ASSERT_EQ(c.sendRaw(bytes.data(), bytes.size()), kelctl::Status::Ok) << c.error();
    }
    // The next frame on `c` is the header-only answer to the request tagged `tag`.
    static void expectAnswer(kelctl::Client& c, uint16_t tag) {
        Bytes wire;
        ASSERT_EQ(c.receiveFrame(wire, 3000), kelctl::Status::Ok) << "tag " << tag;
        kelctl::Answer a;
        ASSERT_EQ(kelctl::decodeAnswer(wire, a), kelctl::Status::Ok);
        EXPECT_EQ(a.destination(), kelctl::kPcAddress);
        EXPECT_EQ(a.source(), kelctl::kLocalAddress);
        EXPECT_EQ(nettest::tagOf(a), tag);
    }
    static void expectSilence(kelctl::Client& c, std::chrono::milliseconds span = 150ms) {
        Bytes wire;
        EXPECT_EQ(c.receiveFrame(wire, static_cast<int>(span.count())), kelctl::Status::TimedOut);
    }

    TestRoot root;
    FakeCard card;
    std::unique_ptr<networkManage> net;
};

TEST_F(TcpLinkTest, ManyClientsAreServedAtOnce) {
    start();
    constexpr int kClients = 8, kRounds = 50;
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < kClients; ++k) {
        threads.emplace_back([&, k] {
            kelctl::Client c;
            if (c.connect("127.0.0.1", net->port(), 2000) != kelctl::Status::Ok) return;
            for (int r = 0; r < kRounds; ++r) {
                uint16_t tag = static_cast<uint16_t>(k * 1000 + r);
                kelctl::Answer a;
                if (c.transact(nettest::taggedBody(tag), a) == kelctl::Status::Ok &&
                    nettest::tagOf(a) == tag)
                    ++good;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(good, kClients * kRounds);
}

struct StreamCase {
    const char* what;
    std::vector<Bytes> segments;  // sent one by one with a pause between
    std::vector<uint16_t> answered;
};

std::vector<Bytes> bytewise(const Bytes& b) {
    std::vector<Bytes> out;
    for (uint8_t x : b) out.push_back({x});
    return out;
}

TEST_F(TcpLinkTest, FramesAreCutFromAnySegmentation) {
    start();
    Bytes two = tagged(2);
    const StreamCase cases[] = {
        {"one byte per segment", bytewise(tagged(1)), {1}},
        {"three frames in one segment", {join({tagged(1), tagged(2), tagged(3)})}, {1, 2, 3}},
        {"split inside the start bytes and the body",
         {Bytes(two.begin(), two.begin() + 2), Bytes(two.begin() + 2, two.begin() + 7),
          Bytes(two.begin() + 7, two.end())},
         {2}},
        {"garbage around frames",
         {join({{0x00, 0x5A, 0x13}, tagged(4), {0x5A, 0x01}}), tagged(5)},
         {4, 5}},
        {"bad check byte dropped, next frame answered",
         {join({nettest::withWrongCheck(nettest::taggedBody(6)), tagged(7)})},
         {7}},
        {"open frame restarted by a new start", {join({{0xA5, 0x10, 0x20}, tagged(8)})}, {8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto client = connect();
        for (const auto& s : c.segments) {
            send(*client, s);
            std::this_thread::sleep_for(2ms);
        }
        for (uint16_t tag : c.answered) expectAnswer(*client, tag);
        expectSilence(*client);
    }
}

TEST_F(TcpLinkTest, FrameIsAnsweredOnlyOnceItsLastByteArrives) {
    start();
    auto client = connect();
    Bytes wire = tagged(9);
    send(*client, Bytes(wire.begin(), wire.end() - 1));
    expectSilence(*client);
    send(*client, {wire.back()});
    expectAnswer(*client, 9);
}

TEST_F(TcpLinkTest, HalfFramesOfTwoClientsDoNotMix) {
    start();
    auto a = connect();
    auto b = connect();
    Bytes wa = tagged(10);
    send(*a, Bytes(wa.begin(), wa.begin() + 6));
    std::this_thread::sleep_for(20ms);
    send(*b, tagged(11));
    expectAnswer(*b, 11);
    send(*a, Bytes(wa.begin() + 6, wa.end()));
    expectAnswer(*a, 10);
}

TEST_F(TcpLinkTest, ClientLeavingMidFrameTakesItsHalfFrameAlong) {
    start();
    Bytes wire = tagged(12);
    {
        auto a = connect();
        send(*a, Bytes(wire.begin(), wire.begin() + 6));
        std::this_thread::sleep_for(20ms);
    }
    std::this_thread::sleep_for(50ms);
    auto b = connect();  // may well get the same descriptor
    send(*b, Bytes(wire.begin() + 6, wire.end()));
    expectSilence(*b);
    send(*b, tagged(13));
    expectAnswer(*b, 13);
}

TEST_F(TcpLinkTest, EndlessFrameDoesNotStopOtherClients) {
    start();
    auto flood = connect();
    auto other = connect();
    Bytes noise(256 * 1024, 0x33);
    noise[0] = 0xA5;
    for (uint16_t tag = 100; tag < 116; ++tag) {  // 4 MiB without an end byte in between
        send(*flood, noise);
        send(*other, tagged(tag));
        expectAnswer(*other, tag);
    }
    send(*flood, tagged(14));  // the flood ends at a new start byte: back in step
    expectAnswer(*flood, 14);
}

TEST_F(TcpLinkTest, ClientThatNeverReadsIsDroppedAndOthersAreServed) {
    networkManage::Options o = options();
    o.limits.maxOutput = 32 * 1024;
    o.limits.socketSendBuffer = 16 * 1024;
    start(o);

    int lazy = ::socket(AF_INET, SOCK_STREAM, 0);
    int small = 4096;
    ::setsockopt(lazy, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(net->port());
    ASSERT_EQ(::connect(lazy, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    auto other = connect();
    for (int i = 0; i < 500 && net->clientCount() < 2; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(net->clientCount(), 2u);

    Bytes batch;
    for (uint16_t t = 0; t < 500; ++t) {
        Bytes w = tagged(t);
        batch.insert(batch.end(), w.begin(), w.end());
    }
    auto deadline = std::chrono::steady_clock::now() + 20s;
    uint16_t tag = 1000;
    // Keep requests coming while never reading; the other client must be served throughout.
    while (net->clientCount() == 2 && std::chrono::steady_clock::now() < deadline) {
        size_t at = 0;
        while (at < batch.size()) {
            ssize_t r =
                ::send(lazy, batch.data() + at, batch.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (r <= 0) break;
            at += static_cast<size_t>(r);
        }
        send(*other, tagged(tag));
        expectAnswer(*other, tag++);
        if (HasFatalFailure()) break;
    }
    ::close(lazy);
    EXPECT_EQ(net->clientCount(), 1u) << "the server kept a client that reads nothing";
    send(*other, tagged(tag));
    expectAnswer(*other, tag);
}

TEST_F(TcpLinkTest, SilentSocketsFillingTheCapDoNotLockOutAWorkingClient) {
    start();
    const size_t cap = options().limits.maxClients;
    std::vector<int> silent;
    for (size_t k = 0; k < cap; ++k) silent.push_back(nettest::rawConnect(net->port()));
    for (int i = 0; i < 500 && net->clientCount() < cap; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(net->clientCount(), cap);

    auto worker = connect();
    send(*worker, tagged(40));
    expectAnswer(*worker, 40);
    EXPECT_TRUE(nettest::closedByPeer(silent.back(), 1000))
        << "a connection that never sent a frame leaves, the newest first";
    EXPECT_EQ(net->clientCount(), cap);
    for (int fd : silent) ::close(fd);
}

// A tool that keeps its connection and asks now and then keeps its place
// while connections arrive in a flood, each sending one byte, and the link
// sits at its cap; the flood writes a line or two to the log, not one a
// connection.
TEST_F(TcpLinkTest, WorkingClientKeepsItsPlaceUnderConnectionChurn) {
    networkManage::Options o = options();
    o.limits.maxClients = 16;
    start(o);
    auto tool = connect();
    std::deque<int> flood;
    for (uint16_t poll = 0; poll < 3; ++poll) {
        kelctl::Answer a;
        ASSERT_EQ(tool->transact(nettest::taggedBody(poll), a), kelctl::Status::Ok)
            << "poll " << poll << ": " << tool->error();
        // Until the next poll: three caps of connections, the older ones closing.
        for (int k = 0; k < 48; ++k) {
            int fd = nettest::rawConnect(net->port());
            ASSERT_GE(fd, 0);
            const uint8_t byte = 0;
            ASSERT_EQ(::send(fd, &byte, 1, MSG_NOSIGNAL), 1);
            flood.push_back(fd);
            if (flood.size() > 24) {
                ::close(flood.front());
                flood.pop_front();
            }
        }
        for (int i = 0; i < 500 && net->clientCount() < o.limits.maxClients; ++i)
            std::this_thread::sleep_for(5ms);
        std::this_thread::sleep_for(50ms);
    }
    kelctl::Answer a;
    EXPECT_EQ(tool->transact(nettest::taggedBody(3), a), kelctl::Status::Ok) << tool->error();
    for (int fd : flood) ::close(fd);
    EXPECT_LE(root.readFile(kEventLogPath).count("dropped"), 4);
}

TEST_F(TcpLinkTest, IdleClientIsDroppedWhileTheLinkSleeps) {
    networkManage::Options o = options();
    o.limits.idleTimeoutTicks = 5;
    start(o);
    int silent = nettest::rawConnect(net->port());
    for (int i = 0; i < 500 && net->clientCount() < 1; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(net->clientCount(), 1u);
    G_timeTicks.advance(10);  // no traffic follows: the link must wake by itself
    EXPECT_TRUE(nettest::closedByPeer(silent, 3000));
    for (int i = 0; i < 100 && net->clientCount() > 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(net->clientCount(), 0u);
    ::close(silent);
}

// A client's card frame waits for the card; its own next frame waits behind
// it (answers keep the order of the requests), another client's does not.
TEST_F(TcpLinkTest, CardFrameWaitsForTheCardWhileOtherClientsAreServed) {
    start();
    Bytes cardAnswer =
        kelctl::encodeRequest(kelctl::makeBody(kelctl::kPcAddress, 0x0001, 0x61, {0, 1, 2, 3}));
    card.onHandOver = [&](const Bytes&) { card.answerLater(2, cardAnswer, 200ms); };
    auto a = connect();
    auto b = connect();
    send(*a, join({tagged(20, 0x0001), tagged(22)}));
    std::this_thread::sleep_for(20ms);
    send(*b, tagged(21));
    expectAnswer(*b, 21);
    Bytes early;
    EXPECT_EQ(a->receiveFrame(early, 0), kelctl::Status::TimedOut) << "b waited for a's card";

    Bytes wire;
    ASSERT_EQ(a->receiveFrame(wire, 3000), kelctl::Status::Ok);
    kelctl::Answer got, sent;
    ASSERT_EQ(kelctl::decodeAnswer(wire, got), kelctl::Status::Ok);
    ASSERT_EQ(kelctl::decodeAnswer(cardAnswer, sent), kelctl::Status::Ok);
    EXPECT_EQ(got.body, sent.body);
    expectAnswer(*a, 22);
    EXPECT_EQ(card.portAtHandOver(), 2);
}

TEST_F(TcpLinkTest, SilentCardDoesNotHoldTheClientForever) {
    start();
    auto a = connect();
    send(*a, join({tagged(30, 0x0001), tagged(31)}));
    expectAnswer(*a, 31);  // once the 300 ms wait for the card was given up
    EXPECT_EQ(g_passby_trans_port, 255);
    ASSERT_EQ(card.handed().size(), 1u);
}

// Ten tools each wait on a card that does not exist; the waits come one
// after the other, as the cards' answers carry no mark of who asked. A read
// by another tool does not wait behind them.
TEST_F(TcpLinkTest, ReadIsAnsweredWhileTenClientsWaitOnAnAbsentCard) {
    networkManage::Options o = options();
    o.passThroughWait = 5000ms;  // each wait outlasts the read many times
    start(o);
    std::vector<std::unique_ptr<kelctl::Client>> waiting;
    for (uint16_t k = 0; k < 10; ++k) {
        waiting.push_back(connect());
        send(*waiting.back(), tagged(k, 0x0001));
    }
    for (int i = 0; i < 200 && card.handed().empty(); ++i) std::this_thread::sleep_for(5ms);
    auto reader = connect();
    kelctl::Answer a;
    ASSERT_EQ(reader->transact(kelctl::readRamBody(kelctl::kLocalAddress, 0x562, 4), a),
              kelctl::Status::Ok);
    EXPECT_EQ(a.status(), 0);
    EXPECT_EQ(card.handed().size(), 1u) << "the read waited for the cards' waits to end";
}

// Storing the bar code syncs the disk and waits 100 ms: a read by another
// tool is answered while ten tools store theirs.
TEST_F(TcpLinkTest, ReadIsAnsweredWhileOtherClientsSetBarCodes) {
    ConfigEngine::pInstance();  // as the application makes it, before any link runs
    start();
    std::vector<std::unique_ptr<kelctl::Client>> setting;
    for (int k = 0; k < 10; ++k) setting.push_back(connect());
    auto reader = connect();
    for (size_t k = 0; k < setting.size(); ++k) {
        std::string text = "SLOW-" + std::to_string(k);
        Bytes payload(3 + text.size());
        payload[0] = 30;  // set the bar code
        payload[1] = static_cast<uint8_t>(text.size() + 2);
        std::copy(text.begin(), text.end(), payload.begin() + 3);
        send(*setting[k], kelctl::encodeRequest(kelctl::makeBody(
                              kelctl::kLocalAddress, kelctl::kPcAddress, 0xA2, payload)));
    }
    kelctl::Answer a;
    ASSERT_EQ(reader->transact(kelctl::readRamBody(kelctl::kLocalAddress, 0x562, 4), a),
              kelctl::Status::Ok);
    std::vector<bool> answered;
    Bytes wire;
    for (auto& c : setting) answered.push_back(c->receiveFrame(wire, 0) == kelctl::Status::Ok);
    EXPECT_NE(std::count(answered.begin(), answered.end(), false), 0)
        << "the read waited for every bar code to be stored";
    for (size_t k = 0; k < setting.size(); ++k) {
        if (!answered[k]) {
            EXPECT_EQ(setting[k]->receiveFrame(wire, 5000), kelctl::Status::Ok);
        }
    }
}

TEST_F(TcpLinkTest, ClientFloodingCardFramesDoesNotHoldBackOthers) {
    start();
    auto flood = connect();
    auto other = connect();
    Bytes burst;  // 20 frames for a card that never answers: 6 s of waits in a row
    for (uint16_t t = 0; t < 20; ++t) burst = join({burst, tagged(t, 0x0001)});
    send(*flood, burst);
    std::this_thread::sleep_for(20ms);
    send(*other, tagged(50));
    expectAnswer(*other, 50);  // at once, not behind the card waits
}

TEST_F(TcpLinkTest, NetworkModeZeroRunsTheLinkButListensNowhere) {
    uint8_t mode = g_networkMode;
    int32_t port = g_port;
    g_networkMode = 0;
    g_port = nettest::freePort();
    networkManage::Options o = networkManage::Options::fromGlobals();
    o.listenAddress = "127.0.0.1";
    g_networkMode = mode;
    g_port = port;

    networkManage quiet(o, card);
    EXPECT_EQ(quiet.initialize(), 0);
    EXPECT_FALSE(quiet.listening());
    kelctl::Client c;
    EXPECT_EQ(c.connect("127.0.0.1", static_cast<uint16_t>(o.port), 1000),
              kelctl::Status::ConnectionRefused);
}

}  // namespace
