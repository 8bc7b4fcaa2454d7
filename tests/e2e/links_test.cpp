// The PC tool reaches the real executable over each of its control links:
// TCP, UDP on loopback, and the simulated board's serial line.
#include "tests/e2e/running_app.h"

namespace e2e {
namespace {

class LinksApp : public RunningApp {
protected:
    std::string tool(const std::string& args, int expectedExit = 0) {
        std::string out;
        EXPECT_EQ(kelctl(args, out), expectedExit) << args << "\n" << out;
        return out;
    }
    std::string serialLine() { return dir.path().toStdString() + "/sim/ttyS2"; }
};

TEST_F(LinksApp, EveryLinkServesTheToolAndSeesWhatAnotherStored) {
    const std::string links[] = {
        "--port " + std::to_string(port),
        "--udp --port " + std::to_string(udpPort),
        "--serial " + serialLine(),
    };
    int n = 0;
    for (const std::string& link : links) {
        SCOPED_TRACE(link);
        // Several requests in a row, each with its own answer.
        std::string dump = tool(link + " --chunk 256 read-ram 0x562 1024");
        EXPECT_NE(dump.find("00000562  80 07 38 04"), std::string::npos) << dump;
        EXPECT_NE(dump.find("00000952"), std::string::npos) << dump;
        // Stored over this link, read back over the next one.
        std::string text = "LINK-" + std::to_string(n);
        tool(link + " barcode " + text);
        EXPECT_EQ(tool(links[++n % 3] + " barcode"), text + "\n");
    }
    std::string log = appLog();
    EXPECT_NE(log.find("control protocol: UDP port " + std::to_string(udpPort) +
                       ", answers to 127.255.255.255"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("control protocol: serial line"), std::string::npos) << log;
}

TEST_F(LinksApp, UdpToolWithNothingListeningTimesOut) {
    uint16_t none = nettest::freePort();
    tool("--udp --port " + std::to_string(none) + " --timeout 300 read-reg 0", 5);
    tool("--serial " + dir.path().toStdString() + "/sim/no-such-line read-reg 0", 4);
}

}  // namespace
}  // namespace e2e
