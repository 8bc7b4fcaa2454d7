// The PC tool reads and changes the processor's identity: information, bar
// code, clock and Ethernet settings, through kelctl on the real executable.
#include <QSettings>

#include "tests/e2e/running_app.h"
#include "tools/kelctl/device_requests.h"

namespace e2e {
namespace {

class DeviceIdentityApp : public RunningApp {
protected:
    std::string tool(const std::string& args, int expectedExit = 0) {
        std::string out;
        EXPECT_EQ(kelctl("--port " + std::to_string(port) + " " + args, out), expectedExit)
            << args << "\n"
            << out;
        return out;
    }
    QString shellLog() { return QString::fromUtf8(boardFile(dir.path() + "/sim/shell.log")); }
    QVariant setting(const char* key) {
        QSettings ini(dir.path() + "/data/configs/tcpip.ini", QSettings::IniFormat);
        return ini.value(key);
    }
};

TEST_F(DeviceIdentityApp, InformationBarcodeAndClock) {
    std::string info = tool("--json info");
    EXPECT_NE(info.find("\"ip\":\"192.168.1.199\""), std::string::npos) << info;
    EXPECT_NE(info.find("\"port\":" + std::to_string(port)), std::string::npos) << info;
    EXPECT_NE(info.find("\"barcode\":\"\""), std::string::npos) << info;

    // Longer than the 16 bytes the information carries: info asks for all of it.
    tool("barcode SN-2026-0001-ABCDEFGH");
    EXPECT_EQ(tool("barcode"), "SN-2026-0001-ABCDEFGH\n");
    EXPECT_EQ(setting("config/Barcode").toString(), "SN-2026-0001-ABCDEFGH");
    info = tool("--json info");
    EXPECT_NE(info.find("\"barcode\":\"SN-2026-0001-ABCDEFGH\""), std::string::npos) << info;

    tool("set-time 2031-07-08 09:10:11");
    EXPECT_TRUE(shellLog().contains("date \"2031-7-8 9:10:11\";hwclock -wu"))
        << shellLog().toStdString();
    tool("set-time 2031-02-30 09:10:11", 8);  // the processor checks the date
}

// The bar code is what a bar code holds and the machine state page shows on
// its line: printable ASCII, at most 32 characters. Anything else is refused
// and the stored one stays.
TEST_F(DeviceIdentityApp, TheBarcodeIsPrintableTextOfABarcodesLength) {
    tool("barcode SN-0001");
    auto store = [&](const std::string& text) {
        kelctl::Answer a;
        EXPECT_EQ(client.transact(kelctl::setBarcodeBody(text), a), kelctl::Status::Ok);
        return a.hasStatus() ? int(a.status()) : -1;
    };
    const struct {
        const char* what;
        std::string text;
    } refused[] = {
        {"NUL", std::string("SN\0-2", 5)},
        {"line break", "SN-2\r\nInjected=1"},
        {"tab", "SN\t2"},
        {"delete", "SN-2\x7f"},
        {"not ASCII", "SN-\xc3\xa9"},
        {"leading blank", " SN-2"},
        {"33 characters", std::string(33, 'A')},
        {"60000 bytes", std::string(60000, 'A')},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(store(r.text), 1);
        const std::string now = tool("barcode");
        const std::string stored = setting("config/Barcode").toString().toStdString();
        EXPECT_TRUE(now == "SN-0001\n") << now.substr(0, 80);  // never the whole 60000
        EXPECT_TRUE(stored == "SN-0001") << stored.substr(0, 80);
    }
    EXPECT_EQ(store("SN 2026/07-" + std::string(21, 'Z')), 0);  // 32 characters
    EXPECT_EQ(tool("barcode"), "SN 2026/07-" + std::string(21, 'Z') + "\n");
}

TEST_F(DeviceIdentityApp, EthernetSettingsRefusedWholeOrStoredWithARestartForANewPort) {
    tool("set-ip 10.0.0.5 255.0.255.0 10.0.0.1", 8);
    tool("set-ip 10.0.0.5 255.255.255.0 10.9.0.1", 8);
    EXPECT_EQ(setting("config/IPAddress").toString(), "192.168.1.199");
    EXPECT_FALSE(shellLog().contains("ifconfig eth0 10.0.0.5"));

    tool("set-ip 10.0.0.5 255.255.255.0 10.0.0.1");
    EXPECT_TRUE(shellLog().contains("ifconfig eth0 10.0.0.5 netmask 255.255.255.0"));
    EXPECT_FALSE(shellLog().contains("reboot"));
    EXPECT_EQ(setting("config/IPAddress").toString(), "10.0.0.5");
    EXPECT_NE(tool("info").find("address 10.0.0.5"), std::string::npos);

    const int newPort = port == 65535 ? 65534 : port + 1;
    tool("set-ip 10.0.0.5 255.255.255.0 10.0.0.1 " + std::to_string(newPort));
    EXPECT_EQ(setting("config/TcpPort").toInt(), newPort);
    // The new port opens after the restart the processor asks for 3 s later.
    EXPECT_TRUE(waitFor([&] { return shellLog().contains("reboot"); }));
}

}  // namespace
}  // namespace e2e
