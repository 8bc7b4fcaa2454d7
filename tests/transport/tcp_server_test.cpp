// TcpServer alone: what it keeps per client while a client misbehaves.
#include "transport/tcp_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/support/test_root.h"
#include "tests/transport/net_helpers.h"

namespace {

using namespace std::chrono_literals;
using nettest::Bytes;

TEST(TcpServer, EndlessFrameKeepsHeldBytesBounded) {
    TestRoot root;
    TcpServer server;
    ASSERT_EQ(server.initialize(0), 0);
    kelctl::Client client;
    ASSERT_EQ(client.connect("127.0.0.1", server.port(), 2000), kelctl::Status::Ok);

    Bytes noise(256 * 1024, 0x44);
    noise[0] = 0xA5;
    std::atomic<bool> done{false};
    std::thread sender([&] {
        for (int i = 0; i < 32; ++i) client.sendRaw(noise.data(), noise.size());  // 8 MiB
        done = true;
    });
    size_t most = 0;
    auto deadline = std::chrono::steady_clock::now() + 30s;
    int quietPasses = 0;
    while (quietPasses < 5 && std::chrono::steady_clock::now() < deadline) {
        server.recvData(10);
        most = std::max(most, server.heldBytes());
        quietPasses = done ? quietPasses + 1 : 0;
    }
    sender.join();
    EXPECT_LE(most, Frame::kMaxWire + 64 * 1024);
    EXPECT_FALSE(server.hasFrames());
}

TEST(TcpServer, FullQueueHoldsTheClientBackWithoutLosingOrder) {
    TestRoot root;
    TcpServerLimits limits;
    limits.maxQueuedFrames = 4;
    TcpServer server(limits);
    ASSERT_EQ(server.initialize(0), 0);
    kelctl::Client client;
    ASSERT_EQ(client.connect("127.0.0.1", server.port(), 2000), kelctl::Status::Ok);

    constexpr uint16_t kFrames = 300;
    Bytes all;
    for (uint16_t t = 0; t < kFrames; ++t) {
        Bytes w = nettest::tagged(t);
        all.insert(all.end(), w.begin(), w.end());
    }
    ASSERT_EQ(client.sendRaw(all.data(), all.size()), kelctl::Status::Ok);

    uint16_t next = 0;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (next < kFrames && std::chrono::steady_clock::now() < deadline) {
        server.recvData(10);
        ReceivedFrame f;
        if (!server.popFrame(f)) continue;
        kelctl::Answer a;
        ASSERT_EQ(kelctl::decodeAnswer(f.wire, a), kelctl::Status::Ok);
        ASSERT_EQ(nettest::tagOf(a), next);
        ++next;
        EXPECT_LE(server.heldBytes(), 64 * 1024 + 4 * 32u);
    }
    EXPECT_EQ(next, kFrames);
}

}  // namespace
