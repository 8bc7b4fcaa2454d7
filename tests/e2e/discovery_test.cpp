// Two processors on one PC, each on its own loopback address and control
// port, sharing the UDP control port as boxes on one network do: the PC
// tool's discovery finds both.
#include "tests/e2e/running_app.h"
#include "tests/transport/udp_peer.h"
#include "tools/kelctl/device_requests.h"

namespace e2e {
namespace {

// Two boxes on their own loopback addresses, sharing one UDP control port.
class Discovery : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 2; ++i) {
            boxes[i].listenAddress = addresses[i];
            boxes[i].sharedUdpPort = udp;
            ASSERT_TRUE(boxes[i].dir.isValid());
            ASSERT_TRUE(boxes[i].start()) << boxes[i].appLog();
        }
    }
    const uint16_t udp = nettest::freePort();
    AppProcess boxes[2];
    const char* addresses[2] = {"127.0.0.1", "127.0.0.2"};
};

TEST_F(Discovery, FindsEveryBoxThatAnswersTheBroadcast) {
    std::string said;
    ASSERT_EQ(boxes[0].kelctl("--json --timeout 2000 --port " + std::to_string(udp) +
                                  " discover --broadcast 127.255.255.255",
                              said),
              0)
        << said;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(addresses[i]);
        // One line per box: where it answered from, its control port, its identity.
        const std::string from = std::string("\"answered_from\":\"") + addresses[i] + "\"";
        const size_t line = said.find(from);
        ASSERT_NE(line, std::string::npos) << said;
        const std::string entry = said.substr(line, said.find('\n', line) - line);
        EXPECT_NE(entry.find("\"port\":" + std::to_string(boxes[i].port)), std::string::npos)
            << entry;
        EXPECT_NE(entry.find("\"mac\":\"FF:FF:FF:FF:FF:FF\""), std::string::npos) << entry;
        EXPECT_NE(entry.find("\"chip_id\":\""), std::string::npos) << entry;
        EXPECT_NE(entry.find("\"barcode\":\"\""), std::string::npos) << entry;
    }
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
}

// A tool whose socket is bound to the control port itself (so that it hears
// the boxes' broadcast answers there) finds every box, and each answers once:
// no box takes another's answer for a request.
TEST_F(Discovery, AToolOnTheControlPortFindsEveryBoxOnce) {
    UdpPeer tool("127.0.0.9", udp, true);
    UdpPeer ear("127.255.255.255", udp, true);
    ASSERT_TRUE(tool.bound() && ear.bound());
    ASSERT_TRUE(tool.sendTo("127.255.255.255", udp, kelctl::encodeRequest(kelctl::searchBody())));
    std::vector<std::string> answeredFrom;
    UdpPeer::Received r;
    while (ear.receive(r, 1500)) {
        kelctl::Answer a;
        kelctl::DeviceIdentity identity;
        if (kelctl::decodeAnswer(r.data, a) == kelctl::Status::Ok &&
            kelctl::parseSearchAnswer(a, identity))
            answeredFrom.push_back(r.from);
    }
    std::sort(answeredFrom.begin(), answeredFrom.end());
    EXPECT_EQ(answeredFrom, (std::vector<std::string>{"127.0.0.1", "127.0.0.2"}));
}

}  // namespace
}  // namespace e2e
