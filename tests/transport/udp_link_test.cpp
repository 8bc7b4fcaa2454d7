// The UDP control link over loopback: a udpnetManage bound to 127.0.0.1 on
// free ports, a scripted sending card, and PC-tool sockets that see where
// each answer was sent.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "core/global.h"
#include "tests/support/test_root.h"
#include "tests/transport/fake_card.h"
#include "tests/transport/net_helpers.h"
#include "tests/transport/udp_peer.h"
#include "transport/udp_net_manage.h"

namespace {

using namespace std::chrono_literals;
using nettest::Bytes;

// Read register 4 of the processor echoes the request's second byte: a
// request that is always answered, and whose answer tells which it was.
Bytes echoRequest(uint8_t tag) {
    return kelctl::encodeRequest(
        kelctl::makeBody(kelctl::kLocalAddress, kelctl::kPcAddress, 0xA1, {4, tag}));
}
// The tag of an echo answer; -1 when `wire` is no such answer.
int echoTag(const Bytes& wire) {
    kelctl::Answer a;
    if (kelctl::decodeAnswer(wire, a) != kelctl::Status::Ok || a.body.size() < 12 ||
        a.command() != 0xA1 || a.destination() != kelctl::kPcAddress)
        return -1;
    return a.body[11];
}

class UdpLinkTest : public ::testing::Test {
protected:
    void SetUp() override { g_passby_trans_port = 255; }
    void TearDown() override { links.clear(); }

    static udpnetManage::Options options(const char* broadcast = "127.255.255.255",
                                         const char* listen = "127.0.0.1", int port = 0) {
        udpnetManage::Options o;
        o.server.listenAddress = listen;
        o.server.broadcastAddress = broadcast;
        o.server.controlPort = port;
        o.server.wifiPort = 0;
        o.passThroughWait = 300ms;
        return o;
    }
    udpnetManage& start(const udpnetManage::Options& o = options(),
                        PassThroughPort* port = nullptr) {
        links.push_back(std::make_unique<udpnetManage>(o, port ? *port : card));
        EXPECT_EQ(links.back()->initialize(), 0);
        return *links.back();
    }
    uint16_t port(size_t k = 0) { return links.at(k)->server()->controlPort(); }

    // The next datagram on `peer` is the echo answer `tag`, broadcast to the peer's port.
    static void expectEcho(UdpPeer& peer, uint8_t tag, const char* to = "127.255.255.255") {
        UdpPeer::Received r;
        ASSERT_TRUE(peer.receive(r, 3000)) << "no answer for " << int(tag);
        EXPECT_EQ(echoTag(r.data), tag);
        EXPECT_EQ(r.to, to);
    }
    static void expectSilence(UdpPeer& peer, int ms = 150) {
        UdpPeer::Received r;
        EXPECT_FALSE(peer.receive(r, ms)) << "unexpected datagram of " << r.data.size() << " bytes";
    }

    TestRoot root;
    FakeCard card;
    FakeCard other;  // the sending card of a second box
    std::vector<std::unique_ptr<udpnetManage>> links;
};

TEST_F(UdpLinkTest, AnswerGoesToTheRequestersPortAtTheBroadcastAddress) {
    struct Case {
        const char* broadcast;  // the setting
        const char* answeredTo;
    } cases[] = {
        {"127.255.255.255", "127.255.255.255"},
        // Bound to loopback, answers never leave the machine, whatever the setting.
        {"255.255.255.255", "127.255.255.255"},
        {"192.168.1.255", "127.255.255.255"},
        {"not an address", "127.255.255.255"},
    };
    uint8_t tag = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.broadcast);
        links.clear();
        udpnetManage& link = start(options(c.broadcast));
        EXPECT_EQ(std::string(inet_ntoa(link.server()->broadcast())), c.answeredTo);
        UdpPeer pc;
        ASSERT_TRUE(pc.sendTo("127.0.0.1", port(), echoRequest(tag)));
        UdpPeer::Received r;
        ASSERT_TRUE(pc.receive(r, 3000));
        EXPECT_EQ(echoTag(r.data), tag);
        EXPECT_EQ(r.to, c.answeredTo);
        EXPECT_EQ(r.fromPort, port()) << "answers come from the control port";
        ++tag;
    }
}

TEST_F(UdpLinkTest, DatagramsWithoutAnAnswerLeaveTheLinkServing) {
    start();
    const struct {
        const char* what;
        Bytes datagram;
    } cases[] = {
        {"command without a handler", nettest::tagged(7)},
        {"empty frame A5 A5 A5 5A", {0xA5, 0xA5, 0xA5, 0x5A}},
        {"bad check byte", nettest::withWrongCheck(nettest::taggedBody(8))},
        {"bytes outside any frame", {0x01, 0x5A, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09}},
    };
    UdpPeer pc;
    uint8_t tag = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(pc.sendTo("127.0.0.1", port(), c.datagram));
        expectSilence(pc);
        ASSERT_TRUE(pc.sendTo("127.0.0.1", port(), echoRequest(tag)));
        expectEcho(pc, tag++);
    }
}

TEST_F(UdpLinkTest, FrameSplitOverDatagramsIsJoinedPerPeer) {
    start();
    UdpPeer a, b;
    Bytes wa = echoRequest(30);
    ASSERT_TRUE(a.sendTo("127.0.0.1", port(), Bytes(wa.begin(), wa.begin() + 7)));
    ASSERT_TRUE(b.sendTo("127.0.0.1", port(), echoRequest(31)));
    expectEcho(b, 31);
    expectSilence(a);
    ASSERT_TRUE(a.sendTo("127.0.0.1", port(), Bytes(wa.begin() + 7, wa.end())));
    expectEcho(a, 30);
}

TEST_F(UdpLinkTest, BoxesBoundToOneAddressEachHearADiscoveryBroadcast) {
    uint16_t shared = nettest::freePort();
    ASSERT_NE(shared, 0);
    start(options("127.255.255.255", "127.0.0.1", shared));
    start(options("127.255.255.255", "127.0.0.2", shared), &other);
    ASSERT_TRUE(links[0]->server()->hearsBroadcasts());
    ASSERT_TRUE(links[1]->server()->hearsBroadcasts());
    UdpPeer pc;
    ASSERT_TRUE(pc.sendTo("127.255.255.255", shared, echoRequest(40)));
    std::set<std::string> from;
    for (int k = 0; k < 2; ++k) {
        UdpPeer::Received r;
        ASSERT_TRUE(pc.receive(r, 3000)) << "answers: " << k;
        EXPECT_EQ(echoTag(r.data), 40);
        from.insert(r.from);
    }
    EXPECT_EQ(from, (std::set<std::string>{"127.0.0.1", "127.0.0.2"}));
    expectSilence(pc);
}

// Boxes answer to the broadcast address at the requester's port, and a PC
// tool may bind the control port itself to hear them. A request is told from
// an answer by its addresses, not by the port it came from: a box that took
// an answer for a request would answer it where every box hears it.
TEST_F(UdpLinkTest, RequestsAreToldFromAnswersByTheirAddresses) {
    uint16_t shared = nettest::freePort();
    start(options("127.255.255.255", "127.0.0.1", shared));
    UdpPeer ear("127.255.255.255", shared, true);  // hears what is broadcast to that port
    ASSERT_TRUE(ear.bound());
    UdpPeer otherBox("127.0.0.9", shared, true);
    ASSERT_TRUE(otherBox.bound());
    const Bytes boxAnswer = kelctl::encodeRequest(
        kelctl::makeBody(kelctl::kPcAddress, kelctl::kLocalAddress, 0xA1, {0, 50}));
    const Bytes cardAnswer =
        kelctl::encodeRequest(kelctl::makeBody(kelctl::kPcAddress, 0x0001, 0x61, {0, 7}));
    ASSERT_TRUE(otherBox.sendTo("127.0.0.1", shared, boxAnswer));
    ASSERT_TRUE(otherBox.sendTo("127.0.0.1", shared, cardAnswer));
    expectSilence(ear, 300);
    EXPECT_TRUE(card.handed().empty());
    // A tool sending from the control port is answered, once: the box hears
    // its own answer too and leaves it alone.
    UdpPeer pc("127.0.0.10", shared, true);
    ASSERT_TRUE(pc.bound());
    ASSERT_TRUE(pc.sendTo("127.0.0.1", shared, echoRequest(51)));
    expectEcho(ear, 51);
    expectSilence(ear, 300);
}

TEST_F(UdpLinkTest, CardAnswerGoesToThePeerThatAsked) {
    Bytes cardAnswer =
        kelctl::encodeRequest(kelctl::makeBody(kelctl::kPcAddress, 0x0001, 0x61, {0, 7}));
    card.onHandOver = [&](const Bytes&) { card.answerLater(3, cardAnswer, 100ms); };
    start();
    UdpPeer asker, other;
    ASSERT_TRUE(asker.sendTo("127.0.0.1", port(), nettest::tagged(60, 0x0001)));
    UdpPeer::Received r;
    ASSERT_TRUE(asker.receive(r, 3000));
    EXPECT_EQ(r.data, cardAnswer);
    EXPECT_EQ(r.to, "127.255.255.255");
    EXPECT_EQ(card.portAtHandOver(), 3);
    expectSilence(other);
}

TEST_F(UdpLinkTest, WifiDatagramsReachTheHookAndTheQueueAndSendsGoOut) {
    udpnetManage& link = start();
    UdpServer& server = *link.server();
    std::mutex m;
    std::vector<Bytes> hooked;
    server.setWifiHook([&](const uint8_t* data, size_t length, const sockaddr_in&) {
        std::lock_guard<std::mutex> lock(m);
        hooked.emplace_back(data, data + length);
    });
    UdpPeer module;
    const Bytes at = {'A', 'T', '+', 'X', '\r', '\n'};
    ASSERT_TRUE(module.sendTo("127.0.0.1", server.wifiPort(), at));
    UdpDatagram d;
    for (int i = 0; i < 300 && !server.popWifiDatagram(d); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(d.data, at);
    EXPECT_EQ(ntohs(d.peer.sin_port), module.port());
    {
        std::lock_guard<std::mutex> lock(m);
        ASSERT_EQ(hooked.size(), 1u);
        EXPECT_EQ(hooked[0], at);
    }
    // The WiFi manager answers the peer it was given: broadcast at its port.
    link.queueWifiSend(reinterpret_cast<const uint8_t*>("OK"), 2, d.peer);
    UdpPeer::Received r;
    ASSERT_TRUE(module.receive(r, 3000));
    EXPECT_EQ(r.data, (Bytes{'O', 'K'}));
    EXPECT_EQ(r.to, "127.255.255.255");
    EXPECT_EQ(r.fromPort, server.wifiPort());
}

// The WiFi manager starts after the socket is open: what the module sent
// meanwhile reaches it once it is there, in order, on the receive thread.
TEST_F(UdpLinkTest, WifiDatagramsBeforeTheHookReachItOnceItIsSet) {
    udpnetManage& link = start();
    UdpServer& server = *link.server();
    UdpPeer module;
    const Bytes first = {'A', 'T', '+', '1'}, second = {'A', 'T', '+', '2'};
    ASSERT_TRUE(module.sendTo("127.0.0.1", server.wifiPort(), first));
    ASSERT_TRUE(module.sendTo("127.0.0.1", server.wifiPort(), second));
    UdpDatagram d;
    for (int i = 0; i < 300 && !server.popWifiDatagram(d); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(d.data, first);  // received, with nobody to hear it yet
    std::mutex m;
    std::vector<Bytes> hooked;
    const std::thread::id caller = std::this_thread::get_id();
    bool onOtherThread = true;
    server.setWifiHook([&](const uint8_t* data, size_t length, const sockaddr_in&) {
        std::lock_guard<std::mutex> lock(m);
        hooked.emplace_back(data, data + length);
        onOtherThread = onOtherThread && std::this_thread::get_id() != caller;
    });
    auto count = [&] {
        std::lock_guard<std::mutex> lock(m);
        return hooked.size();
    };
    for (int i = 0; i < 300 && count() < 2; ++i) std::this_thread::sleep_for(10ms);
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(hooked, (std::vector<Bytes>{first, second}));
    EXPECT_TRUE(onOtherThread);
}

// Packets sent so far by each interface, from /proc/net/dev.
std::map<std::string, uint64_t> transmitted() {
    std::map<std::string, uint64_t> out;
    FILE* f = std::fopen("/proc/net/dev", "r");
    if (!f) return out;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        char* colon = std::strchr(line, ':');
        if (!colon) continue;
        *colon = 0;
        std::string name = line;
        name.erase(0, name.find_first_not_of(' '));
        // The tenth number is the bytes sent; read as 64 bits on every target.
        std::istringstream fields(colon + 1);
        uint64_t v = 0;
        int n = 0;
        while (n < 10 && fields >> v) ++n;
        if (n == 10) out[name] = v;
    }
    std::fclose(f);
    return out;
}

TEST_F(UdpLinkTest, ABurstOfRequestsAndAnswersStaysOnLoopback) {
    // The setting says the whole network: the link bound to loopback must not follow it.
    start(options("255.255.255.255"));
    auto before = transmitted();
    ASSERT_TRUE(before.count("lo"));
    constexpr int kRequests = 300;
    UdpPeer pc;
    int answered = 0;
    for (int k = 0; k < kRequests; ++k) {
        ASSERT_TRUE(pc.sendTo("127.0.0.1", port(), echoRequest(static_cast<uint8_t>(k))));
        UdpPeer::Received r;
        if (pc.receive(r, 2000) && echoTag(r.data) == (k & 0xFF)) ++answered;
    }
    auto after = transmitted();
    EXPECT_EQ(answered, kRequests);
    EXPECT_GE(after["lo"] - before["lo"], uint64_t{2 * kRequests});
    for (const auto& [name, count] : after) {
        if (name == "lo") continue;
        // Other programs may send a little meanwhile; the burst would be hundreds.
        EXPECT_LT(count - before[name], uint64_t{kRequests / 10}) << name;
    }
}

}  // namespace
