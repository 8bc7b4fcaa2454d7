// The cloud's identity and property commands, the stored property file and
// the device values built from it.
#include "wireless/cloud_properties.h"

#include <QFile>
#include <atomic>
#include <thread>

#include "protocol/cloud_property.h"
#include "protocol/device_values.h"
#include "protocol/message_deal.h"
#include "tests/wireless/cloud_fixture.h"

namespace {

using M = message_deal_4g;
const std::string kId = "0123456789abcdef01234567";
// The reply to a refused property request; extLength 17 is the length of "Invalid property.".
const std::string kInvalid = "setProperty 310 extLength:17\r\nInvalid property.";

TEST_F(CloudTest, SelectorsWithoutText) {
    struct Case {
        uint8_t selector;
        int length;  // -1: the reply text's length + status, selector and NUL
        uint8_t status;
        std::string text;
    };
    const Case cases[] = {
        {M::kAcknowledge, -1, 0, ""},
        {M::kCheckOnline, -1, 0, "checkOnline 200 onlineType:4Gcat1\r\n"},
        {M::kCheckLink, -1, 0, "checkLink 200 deviceType:0x8d52\r\n"},
        {14, 2, M::kUnknownSelector, ""},
        {255, 2, M::kUnknownSelector, ""},
    };
    for (const Case& c : cases) {
        Out out = run(c.selector, "");
        // For a known selector the length is the text plus 3, e.g. 35 characters of checkOnline
        // text give 38. Unknown selectors such as 14 and 255 answer with length 2 and the
        // unknown-selector status.
        EXPECT_EQ(out.length, c.length < 0 ? int(c.text.size()) + 3 : c.length) << int(c.selector);
        EXPECT_EQ(out.status, c.status) << int(c.selector);
        EXPECT_EQ(out.selector, c.selector);
        if (c.length < 0) {
            EXPECT_EQ(out.text, c.text) << int(c.selector);
        }
    }
}

TEST_F(CloudTest, SetPropertyKeys) {
    struct Case {
        std::string request;
        bool accepted;
    };
    // Keys match regardless of case and may be combined, but one bad key refuses the whole
    // request. A request without the leading setProperty word is refused. deviceid needs exactly
    // 24 hex digits, an address four octets up to 255, a port at most 65535 and catype at most
    // 255. A 29-character cafilename is refused.
    const Case cases[] = {
        {"setProperty deviceid:" + kId + " serverport:5000\r\n", true},
        {"SETPROPERTY serverport:6000\r\n", true},
        {"setProperty cafilename:root.pem catype:2 serveraddress:10.1.2.3", true},
        {"setProperty color:red", false},
        {"setProperty serverport:6000 color:red", false},
        {"setProperty", false},
        {"deviceid:" + kId, false},
        {"setProperty deviceid:12345", false},
        {"setProperty deviceid:0123456789abcdef0123456z", false},
        {"setProperty serveraddress:1.2.3.256", false},
        {"setProperty serveraddress:1.2.3", false},
        {"setProperty serverport:65536", false},
        {"setProperty catype:256", false},
        {"setProperty cafilename:" + std::string(29, 'n'), false},
    };
    // The closing read shows serverPort 6000, the later accepted value replacing 5000, and the
    // device ID returned in upper case.
    for (const Case& c : cases)
        EXPECT_EQ(reply(M::kSetProperty, c.request), c.accepted ? "setProperty 200\r\n" : kInvalid)
            << c.request;

    // The accepted requests add up; refused ones changed nothing.
    EXPECT_EQ(
        reply(M::kGetProperty,
              "getProperty deviceid devicetype cafilename catype serveraddress serverport\r\n"),
        "getProperty 200 deviceID:0123456789ABCDEF01234567 deviceType:0x8d52 "
        "caFileName:root.pem caType:2 serverAddress:10.1.2.3 serverPort:6000\r\n");
}

TEST_F(CloudTest, GetPropertyKeys) {
    // The ID is set first so the DEVICEID case has a value. serverport is never set and reads back
    // as 0.
    ASSERT_EQ(reply(M::kSetProperty, "setProperty deviceid:" + kId), "setProperty 200\r\n");
    struct Case {
        std::string request, expected;
    };
    const std::string invalid = "getProperty 310 extLength:17\r\nInvalid property.";
    // Unknown keys beside known ones (msisdn, fingermark) are skipped. A request with no known
    // key, or without the getProperty word, is refused. The BCD version bytes 01 02 03 04 read as
    // 1020304.
    const Case cases[] = {
        {"getProperty imei msisdn\r\n", std::string("getProperty 200 IMEI:") + kImei + "\r\n"},
        {"getProperty iccid imsi fingermark",
         std::string("getProperty 200 ICCID:") + kIccid + " IMSI:" + kImsi + "\r\n"},
        {"getProperty version", "getProperty 200 version:1020304\r\n"},
        {"GetProperty DEVICEID", "getProperty 200 deviceID:0123456789ABCDEF01234567\r\n"},
        {"getProperty serverport", "getProperty 200 serverPort:0\r\n"},
        {"getProperty colour", invalid},
        {"getProperty", invalid},
        {"imei", invalid},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reply(M::kGetProperty, c.request), c.expected) << c.request;
}

TEST_F(CloudTest, PropertyFileAndDeviceValues) {
    ASSERT_EQ(reply(M::kSetProperty, "setProperty deviceid:" + kId +
                                         " serveraddress:192.168.7.9 serverport:6000\r\n"),
              "setProperty 200\r\n");
    // The file is the 0xAA mark, a two-byte big-endian length, then the keys without the command
    // word and line end. Here that is 9 + 24 + 26 + 16 = 75 text bytes, 78 in all.
    QByteArray file = root.readFile(CloudProperties::kFile);
    std::string text = "deviceid:" + kId + " serveraddress:192.168.7.9 serverport:6000";
    ASSERT_EQ(file.size(), int(3 + text.size()));
    EXPECT_EQ(uint8_t(file[0]), 0xAA);
    EXPECT_EQ((uint8_t(file[1]) << 8) | uint8_t(file[2]), int(text.size()));
    EXPECT_EQ(file.mid(3).toStdString(), text);

    // A new handler (a restart) reads it back.
    message_deal_4g restarted;
    restarted.install();
    // After the restarted handler is installed, rebuild returns 0 and fills g_4G_property from the
    // stored file.
    EXPECT_EQ(CloudProperty::rebuild(), 0);
    const uint8_t binaryId[] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB,
                                0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67};
    // The 24-digit ID is stored as 12 binary bytes at offset 25, the address at 68 and the port
    // little-endian at 126 (6000 = 0x1770 stored as 0x70, 0x17). The upper-case ID string sits at
    // 0 and the IMEI string at 109.
    EXPECT_EQ(0, std::memcmp(g_4G_property + 25, binaryId, 12));
    const uint8_t address[] = {192, 168, 7, 9};
    EXPECT_EQ(0, std::memcmp(g_4G_property + 68, address, 4));
    EXPECT_EQ(g_4G_property[126] | g_4G_property[127] << 8, 6000);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g_4G_property)),
              "0123456789ABCDEF01234567");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g_4G_property + 109)), kImei);
    message_deal_4g::uninstall();
}

TEST_F(CloudTest, DamagedPropertyFileMeansNoIdentity) {
    std::string text = "deviceid:" + kId;
    auto stored = [&](uint8_t mark, int length, const std::string& t) {
        QByteArray f;
        // Builds a stored file from a mark, a big-endian length and the text, so each case can
        // break one part.
        f.append(char(mark)).append(char(length >> 8)).append(char(length & 0xFF));
        return f.append(t.data(), int(t.size()));
    };
    const struct {
        const char* name;
        QByteArray file;
    } cases[] = {
        {"wrong mark", stored(0x55, int(text.size()), text)},
        {"length above 256", stored(0xAA, 257, text + std::string(257 - text.size(), ' '))},
        {"shorter than its length", stored(0xAA, int(text.size()) + 5, text)},
        {"two bytes", QByteArray("\xAA\x00", 2)},
    };
    // The file is rewritten between commands with no restart, and each answer follows it as it
    // then stands. A damaged file leaves checkLink without a deviceID and getProperty with an
    // empty one.
    for (const auto& c : cases) {
        ASSERT_TRUE(root.writeFile(CloudProperties::kFile, c.file));
        EXPECT_EQ(reply(M::kCheckLink, "checkLink"), "checkLink 200 deviceType:0x8d52\r\n")
            << c.name;
        EXPECT_EQ(reply(M::kGetProperty, "getProperty deviceid"), "getProperty 200 deviceID:\r\n")
            << c.name;
    }
    ASSERT_TRUE(root.writeFile(CloudProperties::kFile, stored(0xAA, int(text.size()), text)));
    EXPECT_EQ(reply(M::kCheckLink, "checkLink"),
              "checkLink 200 deviceID:0123456789ABCDEF01234567 deviceType:0x8d52\r\n");
}

TEST_F(CloudTest, CloudCommandsOnlyOnTheCloudLink) {
    deal.install();
    std::vector<uint8_t> body(Frame::kMaxBody + 1, 0);
    body[9] = 0xC4;
    body[10] = M::kCheckOnline;
    message_deal dispatcher;
    // The same body gets no answer (0) on the control link but a 38-byte reply on the cloud link
    // while the handler is installed. After uninstall, the cloud link gets 0 too.
    EXPECT_EQ(dispatcher.message_group_deal(body.data(), 11, Link::kControl), 0);
    EXPECT_EQ(dispatcher.message_group_deal(body.data(), 11, Link::kCloud), 38);
    message_deal_4g::uninstall();
    EXPECT_EQ(dispatcher.message_group_deal(body.data(), 11, Link::kCloud), 0);
}

TEST_F(CloudTest, DeviceValuesReadWhileTheCloudSetsProperties) {
    // Another link reads the device values while the 4G link rebuilds the
    // block: the reader sees one whole port value or the other.
    deal.install();
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            auto v = DeviceValues::build();
            // The port is read big-endian from bytes 0x69 and 0x6A; 0 is allowed for reads before
            // the first set.
            int port = v[0x69] << 8 | v[0x6A];
            EXPECT_TRUE(port == 0 || port == 0x1234 || port == 0x4321) << port;
        }
    });
    // Odd passes set 4660 (0x1234) and even ones 17185 (0x4321), so a torn read would show a mix
    // of the two byte pairs.
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(reply(M::kSetProperty,
                        i % 2 ? "setProperty serverport:4660" : "setProperty serverport:17185"),
                  "setProperty 200\r\n");
    done = true;
    reader.join();
    message_deal_4g::uninstall();
}

}  // namespace
