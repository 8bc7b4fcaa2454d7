// The real executable on the simulated board answers the WiFi module's AT
// texts on its WiFi socket, and brings the access point up through the board.
#include "tests/e2e/running_app.h"
#include "tests/transport/udp_peer.h"

namespace e2e {
namespace {

class WifiApp : public RunningApp {
protected:
    void SetUp() override {
        // An address of its own: other boxes on this machine hold the WiFi
        // port on theirs.
        listenAddress = "127.0.0.27";
        RunningApp::SetUp();
    }

    std::string ask(UdpPeer& tool, const std::string& text, int waitMs = 5000) {
        if (!tool.sendTo(listenAddress.c_str(), kWifiPort,
                         UdpPeer::Bytes(text.begin(), text.end())))
            return "<not sent>";
        UdpPeer::Received r;
        if (!tool.receive(r, waitMs)) return "<no reply>";
        return std::string(r.data.begin(), r.data.end());
    }
    // The first query, asked again until the WiFi manager answers: the
    // control port opens before it has started (a slow build shows it), and
    // a datagram it was not there for is lost, as UDP may lose any.
    std::string firstCheck(UdpPeer& tool) {
        std::string reply = "<no reply>";
        for (int i = 0; i < 10 && reply == "<no reply>"; ++i)
            reply = ask(tool, "AT+CHECKDATA", 1000);
        // A late answer to an earlier try must not pass for the next reply.
        UdpPeer::Received late;
        while (tool.receive(late, 200)) {
        }
        return reply;
    }

    static constexpr uint16_t kWifiPort = 13769;
};

TEST_F(WifiApp, AnswersCheckDataAndTakesNewSettings) {
    UdpPeer tool;
    ASSERT_TRUE(tool.bound());
    const std::string check = firstCheck(tool);
    EXPECT_EQ(check.rfind("OK+CHECKDATA=KEL-WIFI_C1,6,2,1,", 0), 0u) << check << appLog();
    EXPECT_NE(check.find(",192.168.43.20,192.168.43.1,02:4B:45:4C:00:02"), std::string::npos)
        << check;

    EXPECT_EQ(ask(tool, "AT+SETDATA=3,Stage Left,s3cret-pass,11"), "OK+SETDATA");
    EXPECT_EQ(ask(tool, "AT+SETDATA=1,evil\nwpa=0,6"), "ERR+SETDATA=SSID");
    const QByteArray file = boardFile(dir.path() + "/etc/rtl_hostapd_2G.conf");
    EXPECT_TRUE(file.contains("\nssid=Stage Left\nctrl_interface=/var/run/hostapd\nchannel=11\n"))
        << file.toStdString();
    EXPECT_FALSE(file.contains("evil"));
    // The bring-up runs through the board: recorded, never run on this machine.
    ASSERT_TRUE(waitFor([&] {
        return boardFile(dir.path() + "/sim/shell.log").contains("/usr/bin/hostapd ");
    })) << boardFile(dir.path() + "/sim/shell.log").toStdString();
    const QByteArray shell = boardFile(dir.path() + "/sim/shell.log");
    EXPECT_TRUE(shell.contains("ifconfig wlan0 192.168.22.101\n"));
    EXPECT_FALSE(shell.contains("s3cret-pass"));
    EXPECT_FALSE(boardFile(dir.path() + "/data/tarvosk/log/jtcEnglneLog").contains("s3cret-pass"));
    EXPECT_EQ(appLog().find("s3cret-pass"), std::string::npos);

    // Once up, the access point's own address is reported too.
    const std::string up = ask(tool, "AT+CHECKDATA");
    EXPECT_EQ(up.rfind("OK+CHECKDATA=Stage Left,11,2,1,3,192.168.22.101,", 0), 0u) << up;
}

// A box upgraded from a release that kept the access point's settings in the
// daemon's file alone: its settings file has none of them.
class UpgradedWifiApp : public WifiApp {
protected:
    void SetUp() override {
        QDir().mkpath(dir.path() + "/etc");
        QFile file(dir.path() + "/etc/rtl_hostapd_2G.conf");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "interface=wlan0\nssid=Hall B\nchannel=11\nhw_mode=g\nwpa=2\n"
            "wpa_passphrase=Tr0ub4dor-3xyz\n");
        file.close();
        listenAddress = "127.0.0.28";  // beside the other box's WiFi port
        RunningApp::SetUp();
    }
};

TEST_F(UpgradedWifiApp, FirstStartKeepsTheNetworkOfTheAccessPointFile) {
    UdpPeer tool;
    ASSERT_TRUE(tool.bound());
    const std::string check = firstCheck(tool);
    EXPECT_EQ(check.rfind("OK+CHECKDATA=Hall B,11,2,1,", 0), 0u) << check << appLog();
    const QByteArray settings = boardFile(dir.path() + "/data/configs/tcpip.ini");
    for (const char* line :
         {"WifiSsid=Hall B\n", "WifiPassphrase=Tr0ub4dor-3xyz\n", "WifiChannel=11\n"})
        EXPECT_TRUE(settings.contains(line)) << line << "\n" << settings.toStdString();
    const QByteArray file = boardFile(dir.path() + "/etc/rtl_hostapd_2G.conf");
    EXPECT_TRUE(file.contains("\nssid=Hall B\nctrl_interface=/var/run/hostapd\nchannel=11\n"))
        << file.toStdString();
    EXPECT_TRUE(file.contains("\nwpa_passphrase=Tr0ub4dor-3xyz\n")) << file.toStdString();
    EXPECT_FALSE(file.contains("57190346"));
}

}  // namespace
}  // namespace e2e
