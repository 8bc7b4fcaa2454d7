// The TCP, UDP and serial links of one process on one sending card: a link
// that waits for a receiving card holds up none of the others.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>

#include "core/global.h"
#include "tests/support/test_root.h"
#include "tests/transport/fake_card.h"
#include "tests/transport/net_helpers.h"
#include "tests/transport/udp_peer.h"
#include "transport/network_manage.h"
#include "transport/uart_inout.h"
#include "transport/udp_net_manage.h"

namespace {

using namespace std::chrono_literals;
using nettest::Bytes;
using Clock = std::chrono::steady_clock;

// An echo request for command 0xA1 whose payload carries `tag`; the answer brings it back at body
// offset 11, where echoTag reads it.
Bytes echoRequest(uint8_t tag) {
    return kelctl::encodeRequest(
        kelctl::makeBody(kelctl::kLocalAddress, kelctl::kPcAddress, 0xA1, {4, tag}));
}

int echoTag(const Bytes& wire) {
    kelctl::Answer a;
    // A frame that does not decode, or a body too short for offset 11, gives -1, so a bad answer
    // never matches a tag.
    if (kelctl::decodeAnswer(wire, a) != kelctl::Status::Ok || a.body.size() < 12) return -1;
    return a.body[11];
}

// Port 0 lets the link take any port; the tests then ask it for that port through port().
networkManage::Options tcpOn(std::chrono::milliseconds cardWait) {
    networkManage::Options o;
    o.listenAddress = "127.0.0.1";
    o.port = 0;
    o.passThroughWait = cardWait;
    return o;
}

// Both UDP ports are 0 and the broadcast address is the loopback one, so the link stays on this
// host.
udpnetManage::Options udpOn(std::chrono::milliseconds cardWait) {
    udpnetManage::Options o;
    o.server.listenAddress = "127.0.0.1";
    o.server.broadcastAddress = "127.255.255.255";
    o.server.controlPort = 0;
    o.server.wifiPort = 0;
    o.passThroughWait = cardWait;
    return o;
}

TEST(LinksTogether, ACardWaitOnOneLinkHoldsUpNoOther) {
    TestRoot root;
    FakeCard card;  // never answers
    // The pass-through port global is shared by all links; setting it to 255 first keeps a value
    // from an earlier test out of this one.
    g_passby_trans_port = 255;
    // The wait is long, so answers that must come within half of it cannot be put down to the wait
    // ending.
    constexpr auto kCardWait = 3000ms;

    networkManage tcp(tcpOn(kCardWait), card);
    ASSERT_EQ(tcp.initialize(), 0);
    udpnetManage udp(udpOn(kCardWait), card);
    ASSERT_EQ(udp.initialize(), 0);

    Qz_uart_inout::Options serialOptions;
    serialOptions.passThroughWait = kCardWait;
    Qz_uart_inout serial(serialOptions, card);
    ASSERT_EQ(serial.initialize(), 0);
    int far = ::open(root.board().serialPeerPath(2).c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(far, 0);
    termios tio{};
    ::tcgetattr(far, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(far, TCSANOW, &tio);

    kelctl::Client waiting;
    ASSERT_EQ(waiting.connect("127.0.0.1", tcp.port(), 2000), kelctl::Status::Ok);
    Bytes cardFrame = nettest::tagged(1, 0x0001);
    ASSERT_EQ(waiting.sendRaw(cardFrame.data(), cardFrame.size()), kelctl::Status::Ok);
    // Polls for up to 200 × 5 ms for the TCP frame to reach the card, so the clock starts only
    // once the TCP link is waiting.
    for (int i = 0; i < 200 && card.handed().empty(); ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(card.handed().size(), 1u);
    auto started = Clock::now();

    UdpPeer pc;
    ASSERT_TRUE(pc.sendTo("127.0.0.1", udp.server()->controlPort(), echoRequest(2)));
    UdpPeer::Received r;
    ASSERT_TRUE(pc.receive(r, 1000));
    EXPECT_EQ(echoTag(r.data), 2);

    Bytes request = echoRequest(3);
    ASSERT_EQ(::write(far, request.data(), request.size()), ssize_t(request.size()));
    FrameCutter cutter;
    Bytes frame;
    bool complete = false;
    // A serial answer may come over several reads, so the bytes are fed to a cutter until one
    // frame is complete.
    while (!complete) {
        pollfd p{far, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 1000), 1) << "no serial answer";
        uint8_t buffer[256];
        ssize_t n = ::read(far, buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        cutter.feed(buffer, static_cast<size_t>(n), frame, complete);
    }
    EXPECT_EQ(echoTag(frame), 3);
    // Both answers came while the TCP link still waited for its card.
    EXPECT_LT(Clock::now() - started, kCardWait / 2);
    Bytes none;
    // A zero timeout checks that the TCP client still has no answer, since the card never replied.
    EXPECT_EQ(waiting.receiveFrame(none, 0), kelctl::Status::TimedOut);
    ::close(far);
}

// The cards' answers carry no mark of the link that asked: while one link
// waits for a card, a second link's frame waits its turn, and each answer
// reaches the link that asked for it.
TEST(LinksTogether, OnePassThroughAtATimeAndEachAnswerToItsLink) {
    TestRoot root;
    FakeCard card;
    g_passby_trans_port = 255;
    networkManage tcp(tcpOn(3000ms), card);
    ASSERT_EQ(tcp.initialize(), 0);
    udpnetManage udp(udpOn(3000ms), card);
    ASSERT_EQ(udp.initialize(), 0);
    // Polls for up to 1 s until the card has been handed n frames, then returns how many it got.
    auto handedCount = [&](size_t n) {
        for (int i = 0; i < 200 && card.handed().size() < n; ++i) std::this_thread::sleep_for(5ms);
        return card.handed().size();
    };
    // A frame as a card would send it, to the PC from `card`; from() reads that source back, or
    // 0xFFFF when the wire does not decode.
    auto cardAnswer = [](uint16_t card) {
        return kelctl::encodeRequest(kelctl::makeBody(kelctl::kPcAddress, card, 0x55, {0}));
    };
    auto from = [](const Bytes& wire) {
        kelctl::Answer a;
        return kelctl::decodeAnswer(wire, a) == kelctl::Status::Ok ? a.source() : 0xFFFF;
    };

    kelctl::Client tool;
    ASSERT_EQ(tool.connect("127.0.0.1", tcp.port(), 2000), kelctl::Status::Ok);
    const Bytes toCard1 = nettest::tagged(1, 0x0001);
    ASSERT_EQ(tool.sendRaw(toCard1.data(), toCard1.size()), kelctl::Status::Ok);
    ASSERT_EQ(handedCount(1), 1u);
    EXPECT_EQ(card.portAtHandOver(), 2);

    UdpPeer pc;
    ASSERT_TRUE(pc.sendTo("127.0.0.1", udp.server()->controlPort(), nettest::tagged(2, 0x0002)));
    // The UDP frame gets 300 ms to be handed over; it must instead still wait behind the TCP
    // pass-through.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(card.handed().size(), 1u) << "handed over while the TCP link still waits";

    // The reply goes to the TCP tool, and only after that is the UDP frame handed over to the
    // card.
    card.answerTheOwner(cardAnswer(0x0001));
    Bytes wire;
    ASSERT_EQ(tool.receiveFrame(wire, 1000), kelctl::Status::Ok);
    EXPECT_EQ(from(wire), 0x0001);
    ASSERT_EQ(handedCount(2), 2u);
    EXPECT_EQ(card.portAtHandOver(), 3);
    card.answerTheOwner(cardAnswer(0x0002));
    UdpPeer::Received r;
    ASSERT_TRUE(pc.receive(r, 1000));
    EXPECT_EQ(from(r.data), 0x0002);
}

}  // namespace
