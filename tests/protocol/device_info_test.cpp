// Discovery, device information, the Ethernet settings and the bar code.
#include "protocol/device_info.h"

#include <thread>

#include "core/config_engine.h"
#include "core/net_identity.h"
#include "core/utils.h"
#include "tests/protocol/protocol_fixture.h"
#include "wireless/r27_wifi_config.h"

namespace {

// Fixture for the 0xA4 and 0xA2 requests. Each test starts with no configuration object, the
// all-ones MAC and an empty shell log.
class DeviceInfoTest : public ProtocolTest {
protected:
    void SetUp() override {
        ProtocolTest::SetUp();
        // Deleting and nulling the singleton means no configuration object from an earlier test is
        // left.
        delete ConfigEngine::p_config;
        ConfigEngine::p_config = nullptr;
        Utils::getIPAddress();
        NetIdentity::setMac("FF:FF:FF:FF:FF:FF");
        root.board().clearShellLog();
    }
    void TearDown() override {
        // Tests change the listening port, so it is put back to 5005 before the base teardown.
        g_port = 5005;
        ProtocolTest::TearDown();
    }
    // Builds sub-request 1 of 0xA4: three zero bytes, then four bytes each of address, mask and
    // gateway, then the port as a 16-bit value.
    static Request ipSet(std::vector<uint8_t> ip, std::vector<uint8_t> mask,
                         std::vector<uint8_t> gateway, uint16_t port) {
        Request r = Request::local(0xA4);
        r.u8(1).u8(0).u8(0).u8(0).bytes(ip).bytes(mask).bytes(gateway).u16(port);
        return r;
    }
    // The stored network settings file, compared whole to show that a refused request left it
    // untouched.
    QByteArray settingsFile() const { return root.readFile("/data/configs/tcpip.ini"); }
};

TEST_F(DeviceInfoTest, DiscoveryAnswersTheDefaultIdentity) {
    Request r = Request::local(0xA4);
    r.u8(3);
    // The answer is 25 bytes from offset 10: status, sub-request, length, the 6-byte MAC, address,
    // mask, gateway and port. The port 5005 = 0x138D goes out low byte first as 0x8D, 0x13.
    ASSERT_EQ(r.send(), 25);
    const std::vector<uint8_t> expected = {0,    3,    22,   0,    0,  // status, sub, length
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // MAC
                                           192,  168,  1,    199,  255,  255,  255,
                                           0,    192,  168,  1,    1,  // address, mask, gateway
                                           0x8D, 0x13};                // port 5005
    std::vector<uint8_t> answer;
    for (size_t i = 10; i < 35; ++i) answer.push_back(r.at(i));
    EXPECT_EQ(answer, expected);
}

TEST_F(DeviceInfoTest, DeviceInformationLayout) {
    NetIdentity::setBarcode(QString::fromUtf8("KEL-\xE4\xB8\xAD-0123456789ABCDEF"));
    // The mixed-case MAC text comes back as the bytes 0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E at offset
    // 197.
    NetIdentity::setMac("00:1a:2B:3c:4D:5e");
    // The 32 product-ID bytes run a..z and then a..f. The answer carries them at offsets 37 to 68.
    for (int i = 0; i < 32; ++i) g_pid[i] = static_cast<uint8_t>('a' + i % 26);
    Request r = Request::local(0xA4);
    r.u8(16);
    ASSERT_EQ(r.send(), static_cast<int>(DeviceInfo::kAnswerLength));
    EXPECT_EQ(r.at(10), 0);
    EXPECT_EQ(r.at(11), 16);
    EXPECT_EQ(r.at(12), 0x74);
    const uint8_t model[] = {1, 1, 0x52, 0x8D, 0x3C, 11, 0, 2};
    for (size_t i = 0; i < sizeof model; ++i) EXPECT_EQ(r.at(13 + i), model[i]) << i;
    // The first 16 bytes of the UTF-8 text: "KEL-" + 3 bytes + "-" + 8 digits.
    const QByteArray barcode = QString::fromUtf8("KEL-\xE4\xB8\xAD-0123456789ABCDEF").toUtf8();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(r.at(21 + static_cast<size_t>(i)), static_cast<uint8_t>(barcode[i])) << i;
    for (size_t i = 0; i < 32; ++i) EXPECT_EQ(r.at(37 + i), g_pid[i]);
    for (size_t i = 69; i < 197; ++i) ASSERT_EQ(r.at(i), 0) << i;
    // The tail at offset 197 is the MAC, then port 5005 low byte first, then address, mask and
    // gateway.
    const uint8_t tail[] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x8D, 0x13, 192, 168,
                            1,    199,  255,  255,  255,  0,    192,  168,  1,   1};
    for (size_t i = 0; i < sizeof tail; ++i) EXPECT_EQ(r.at(197 + i), tail[i]) << i;

    {
        // Once the WiFi manager runs, the answer carries its block: the access
        // point on, the WiFi module's MAC, port and address.
        g_str_wifi_ip = "192.168.22.101";
        // The WiFi manager lives only inside this block. While it exists, the answer is
        // kWirelessAnswerLength long and keeps the same tail in front of the wireless block at
        // offset 217.
        R27_WIFI_CONFIG wifi(R27_WIFI_CONFIG::Hooks{[] { return false; }, {}});
        ASSERT_EQ(wifi.initialize(), 0);
        wifi.stop();
        wifi.wifi_ap_start_up();  // the access point's address
        Request w = Request::local(0xA4);
        w.u8(16);
        ASSERT_EQ(w.send(), static_cast<int>(DeviceInfo::kWirelessAnswerLength));
        for (size_t i = 0; i < sizeof tail; ++i) EXPECT_EQ(w.at(197 + i), tail[i]) << i;
        const uint8_t block[] = {1, 0x02, 0x4B, 0x45, 0x4C, 0x00, 0x01};
        for (size_t i = 0; i < sizeof block; ++i) EXPECT_EQ(w.at(217 + i), block[i]) << i;
        // The block's port sits 71 and 72 bytes past the block start, low byte first, and must
        // equal 13769.
        EXPECT_EQ(w.at(217 + 71) | w.at(217 + 72) << 8, 13769);
        const uint8_t address[] = {192, 168, 22, 101};
        for (size_t i = 0; i < sizeof address; ++i) EXPECT_EQ(w.at(217 + 73 + i), address[i]) << i;
    }
    // Without it the answer ends before the block again.
    Request after = Request::local(0xA4);
    after.u8(16);
    // Once the manager is destroyed at the end of the block, the answer is back to kAnswerLength.
    EXPECT_EQ(after.send(), static_cast<int>(DeviceInfo::kAnswerLength));
}

TEST_F(DeviceInfoTest, BadNetworkSettingsAreRefusedWhole) {
    const QByteArray before = settingsFile();
    struct {
        const char* name;
        std::vector<uint8_t> ip, mask, gateway;
        uint16_t port;
    } cases[] = {
        {"port 0", {192, 168, 2, 10}, {255, 255, 255, 0}, {192, 168, 2, 1}, 0},
        {"mask with a hole", {192, 168, 2, 10}, {255, 0, 255, 0}, {192, 168, 2, 1}, 5005},
        {"no mask", {192, 168, 2, 10}, {0, 0, 0, 0}, {192, 168, 2, 1}, 5005},
        {"address 0", {0, 0, 0, 0}, {255, 255, 255, 0}, {192, 168, 2, 1}, 5005},
        {"loopback", {127, 0, 0, 1}, {255, 0, 0, 0}, {127, 0, 0, 2}, 5005},
        {"multicast", {224, 0, 0, 5}, {255, 255, 255, 0}, {224, 0, 0, 1}, 5005},
        {"broadcast", {255, 255, 255, 255}, {255, 255, 255, 0}, {192, 168, 2, 1}, 5005},
        {"subnet's broadcast", {192, 168, 2, 255}, {255, 255, 255, 0}, {192, 168, 2, 1}, 5005},
        {"gateway elsewhere", {192, 168, 2, 10}, {255, 255, 255, 0}, {192, 168, 3, 1}, 5005},
        {"gateway is the box", {192, 168, 2, 10}, {255, 255, 255, 0}, {192, 168, 2, 10}, 5005},
    };
    // Every case must fail whole: status 1, with the address, port and reset flag unchanged, and
    // no ifconfig or route command in the shell log.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Request r = ipSet(c.ip, c.mask, c.gateway, c.port);
        EXPECT_EQ(r.send(), 1);
        EXPECT_EQ(r.status(), 1);
        EXPECT_EQ(NetIdentity::current().ip, "192.168.1.199");
        EXPECT_EQ(g_port.load(), 5005);
        EXPECT_EQ(g_app_reset_flag.load(), 0);
        EXPECT_TRUE(root.board().shellLog().empty());
    }
    Request shortRequest = ipSet({192, 168, 2, 10}, {255, 255, 255, 0}, {192, 168, 2, 1}, 5005);
    // Cut to 27 bytes, a request whose fields are otherwise valid is refused as well.
    shortRequest.cut(27);
    EXPECT_EQ(shortRequest.send(), 1);
    EXPECT_EQ(shortRequest.status(), 1);
    // After all cases, the settings file still matches, byte for byte, what it held before them.
    EXPECT_EQ(settingsFile(), before);
}

TEST_F(DeviceInfoTest, NewAddressIsStoredAndAppliedAndANewPortRestarts) {
    // With the same port as before, the address is stored and applied through shell commands, but
    // no restart is flagged.
    Request same = ipSet({10, 1, 2, 3}, {255, 255, 0, 0}, {10, 1, 0, 1}, 5005);
    ASSERT_EQ(same.send(), 1);
    EXPECT_EQ(same.status(), 0);
    EXPECT_EQ(g_app_reset_flag.load(), 0);
    const std::vector<std::string> applied = {"ifconfig eth0 &>/dev/null",
                                              "route del default wlan0",
                                              "ifconfig eth0 10.1.2.3 netmask 255.255.0.0",
                                              "route add -host 10.1.0.1 dev eth0",
                                              "route add default gw 10.1.0.1 metric 100",
                                              "route add -host 255.255.255.255 eth0",
                                              "route del 255.255.255.255 wlan1"};
    EXPECT_EQ(root.board().shellLog(), applied);
    ConfigEngine* config = ConfigEngine::pInstance();
    EXPECT_EQ(config->stored_config_variant(ConfigItem::IPAddress).toString(), "10.1.2.3");
    EXPECT_EQ(config->stored_config_variant(ConfigItem::SubNetMask).toString(), "255.255.0.0");
    EXPECT_EQ(config->stored_config_variant(ConfigItem::GateWay).toString(), "10.1.0.1");

    // Only the port differs. Both the stored port and g_port take 6000, and the reset flag is set.
    Request other = ipSet({10, 1, 2, 3}, {255, 255, 0, 0}, {10, 1, 0, 1}, 6000);
    ASSERT_EQ(other.send(), 1);
    EXPECT_EQ(other.status(), 0);
    EXPECT_EQ(g_port.load(), 6000);
    EXPECT_EQ(g_app_reset_flag.load(), 1);  // the new port listens after the restart
    EXPECT_EQ(config->stored_config_variant(ConfigItem::TcpPort).toInt(), 6000);

    // Discovery shows the new identity at once.
    Request search = Request::local(0xA4);
    search.u8(3);
    ASSERT_EQ(search.send(), 25);
    // Offsets 21 and 24 are the first and last bytes of 10.1.2.3. Offsets 33 and 34 hold 6000, low
    // byte first.
    EXPECT_EQ(search.at(21), 10);
    EXPECT_EQ(search.at(24), 3);
    EXPECT_EQ(search.at(33) | (search.at(34) << 8), 6000);
}

TEST_F(DeviceInfoTest, BarcodeIsStoredAndReadBack) {
    Request empty = Request::local(0xA2);
    empty.u8(31);
    // With no bar code stored, the read answers sub-request 31 and a 16-bit field of 2. The field
    // counts its own two bytes, and there is no text after it.
    ASSERT_EQ(empty.send(), 4);
    EXPECT_EQ(empty.data(3), (std::vector<uint8_t>{31, 2, 0}));

    // The field counts its own two bytes plus the text, so 13 = 2 + 11 for "SN-12345678". Fields
    // of 0 or 2 are refused with status 5. A field of 40 followed by only 3 text bytes is refused
    // with status 1.
    struct {
        const char* name;
        uint16_t field;
        std::string text;
        uint8_t status;
    } cases[] = {
        {"field of 2", 2, "", 5},
        {"field of 0", 0, "", 5},
        {"longer than the request", 40, "ABC", 1},
        {"stored", 13, "SN-12345678", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Request r = Request::local(0xA2);
        r.u8(30).u16(c.field).bytes(std::vector<uint8_t>(c.text.begin(), c.text.end()));
        ASSERT_EQ(r.send(), 2);
        EXPECT_EQ(r.status(), c.status);
        // Every answer echoes sub-request 30 at offset 11, whatever the status.
        EXPECT_EQ(r.at(11), 30);
    }
    EXPECT_EQ(ConfigEngine::pInstance()->stored_config_variant(ConfigItem::Barcode).toString(),
              "SN-12345678");
    Request read = Request::local(0xA2);
    read.u8(31);
    // The read answer is 4 bytes plus the 11 text bytes. The field value 13 is at offset 12, and
    // the text starts three bytes into the data.
    ASSERT_EQ(read.send(), 4 + 11);
    EXPECT_EQ(read.at(12), 13);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&read.data(14)[3]), 11), "SN-12345678");
}

// Two tools store their bar codes at the same time: each is told its own was
// stored, not that the file holds another's, and the file ends with one of them.
TEST_F(DeviceInfoTest, BarcodesStoredAtOnceAreEachConfirmed) {
    // The engine is made before the thread starts, so neither concurrent store is the one to
    // create it.
    ConfigEngine::pInstance();  // as the application makes it, before any link runs
    const std::string texts[] = {"SN-AAAAAAAA", "SN-BBBBBBBB"};
    // 0xFF marks a store that got no two-byte answer, so a lost answer fails the checks below.
    uint8_t status[2] = {0xFF, 0xFF};
    auto store = [&](int k) {
        Request r = Request::local(0xA2);
        r.u8(30).u16(13).bytes(std::vector<uint8_t>(texts[k].begin(), texts[k].end()));
        if (r.send() == 2) status[k] = r.status();
    };
    std::thread other(store, 1);
    store(0);
    other.join();
    EXPECT_EQ(status[0], 0);
    EXPECT_EQ(status[1], 0);
    const QString stored =
        ConfigEngine::pInstance()->stored_config_variant(ConfigItem::Barcode).toString();
    // Either text may win. The check is only that the stored value is exactly one of the two.
    EXPECT_TRUE(stored == "SN-AAAAAAAA" || stored == "SN-BBBBBBBB") << stored.toStdString();
}

}  // namespace
