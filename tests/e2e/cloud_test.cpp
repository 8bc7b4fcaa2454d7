// The cloud service reaches the real executable through the 4G module's
// line (the simulated board's serial port 1): identity, properties and a
// certificate upload, all still there after a restart.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>

#include "tests/e2e/running_app.h"
#include "tests/support/cloud_module.h"
#include "wireless/cloud_upload.h"

namespace e2e {
namespace {

class CloudApp : public RunningApp {
protected:
    std::string moduleLine() { return dir.path().toStdString() + "/sim/ttyS1"; }
    // The line appears once the application has opened its port, which may
    // be after the control port answers.
    bool openModule(cloudtest::CloudModule& module) {
        return waitFor([&] { return module.open(moduleLine()); });
    }
    std::string say(cloudtest::CloudModule& module, uint8_t selector, const std::string& text,
                    const std::vector<uint8_t>& data = {}) {
        cloudtest::Reply r = module.command(selector, text, data);
        EXPECT_TRUE(r.received) << text << "\n" << appLog();
        return r.text;
    }
    // Device values 0x43-0x4E (the binary id) and 0x65-0x6A (address and port).
    std::vector<uint8_t> cloudDeviceValues() {
        std::vector<uint8_t> values;
        EXPECT_EQ(client.readRam(0xA0000043, 0x6A - 0x43 + 1, values), kelctl::Status::Ok);
        return values;
    }
};

TEST_F(CloudApp, PropertiesAndCertificateSurviveARestart) {
    cloudtest::CloudModule module;
    ASSERT_TRUE(openModule(module));
    EXPECT_EQ(say(module, 0, "checkLink\r\n"), "checkLink 200 deviceType:0x8d52\r\n");
    EXPECT_EQ(say(module, 1,
                  "setProperty deviceid:a1b2c3d4e5f60718293a4b5c serveraddress:10.20.30.40 "
                  "serverport:6000\r\n"),
              "setProperty 200\r\n");
    EXPECT_EQ(say(module, 2, "getProperty deviceid serveraddress serverport\r\n"),
              "getProperty 200 deviceID:A1B2C3D4E5F60718293A4B5C serverAddress:10.20.30.40 "
              "serverPort:6000\r\n");

    std::vector<uint8_t> cert(2500);
    for (size_t i = 0; i < cert.size(); ++i) cert[i] = uint8_t(i ^ (i >> 8));
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x", cloudCrc32(cert.data(), cert.size()));
    EXPECT_EQ(say(module, 3, "sendFile filename:root.pem filelen:2500\r\n"),
              "sendFile 200 fileID:101\r\n");
    EXPECT_EQ(say(module, 4, "sendFileData fileid:101 offset:1250 extlength:1250\r\n",
                  std::vector<uint8_t>(cert.begin() + 1250, cert.end())),
              "sendFileData 200 fileID:101\r\n");
    EXPECT_EQ(say(module, 4, "sendFileData fileid:101 offset:0 extlength:1250\r\n",
                  std::vector<uint8_t>(cert.begin(), cert.begin() + 1250)),
              "sendFileData 200 fileID:101\r\n");
    EXPECT_EQ(
        say(module, 5, std::string("sendFileEnd fileid:101 filelen:2500 crc32:") + crc + "\r\n"),
        "sendFileEnd 200 fileID:101\r\n");
    const QByteArray stored(reinterpret_cast<const char*>(cert.data()), int(cert.size()));
    EXPECT_EQ(boardFile(dir.path() + "/data/configs/cloud_cafile"), stored);

    const std::vector<uint8_t> expected = [] {
        std::vector<uint8_t> v(0x6A - 0x43 + 1, 0);
        const uint8_t id[] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6,
                              0x07, 0x18, 0x29, 0x3A, 0x4B, 0x5C};
        std::copy(id, id + 12, v.begin());
        const uint8_t addressAndPort[] = {10, 20, 30, 40, 6000 >> 8, 6000 & 0xFF};
        std::copy(addressAndPort, addressAndPort + 6, v.begin() + (0x65 - 0x43));
        return v;
    }();
    EXPECT_EQ(cloudDeviceValues(), expected);

    stop();
    ::unlink(moduleLine().c_str());  // the last run's line, until the new one is made
    ASSERT_TRUE(launch()) << appLog();
    cloudtest::CloudModule again;
    ASSERT_TRUE(openModule(again));
    EXPECT_EQ(say(again, 0, "checkLink\r\n"),
              "checkLink 200 deviceID:A1B2C3D4E5F60718293A4B5C deviceType:0x8d52\r\n");
    EXPECT_EQ(say(again, 2, "getProperty serverport\r\n"), "getProperty 200 serverPort:6000\r\n");
    EXPECT_EQ(cloudDeviceValues(), expected);
    EXPECT_EQ(boardFile(dir.path() + "/data/configs/cloud_cafile"), stored);
    EXPECT_EQ(say(again, 7, "recvFile filename:cloud_cafile\r\n"),
              "recvFile 200  fileID:101 fileLen:2500\r\n");
}

// The certificate the service reads back is the box's own file: one swapped
// for a link to a file outside the data folder is not there for it.
TEST_F(CloudApp, TheCertificateIsNeverReadThroughALinkOutOfTheDataFolder) {
    QTemporaryDir outside;
    const QString key = outside.path() + "/server.key";
    const QByteArray secret = "-----BEGIN PRIVATE KEY----- not for the cloud";
    {
        QFile f(key);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(secret);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(key).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(key, dir.path() + "/data/configs/cloud_cafile"));

    cloudtest::CloudModule module;
    ASSERT_TRUE(openModule(module));
    EXPECT_EQ(say(module, 7, "recvFile filename:cloud_cafile\r\n"),
              "recvFile 334 extLength:15\r\nFile not exist.");
    const std::string data = say(module, 8, "recvFileData fileid:101 offset:0 extlength:1000\r\n");
    EXPECT_EQ(data.find("PRIVATE KEY"), std::string::npos) << data;
    EXPECT_NE(say(module, 13, "verifyCA catype:1 verifystr:abc\r\n").find("verifyCA 360"),
              std::string::npos);
}

// Properties that cannot be stored are the box's fault, not the request's:
// the service is told so, and nothing it asked for is taken.
TEST_F(CloudApp, APropertyThatCannotBeStoredIsAStorageError) {
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/data/configs/cloud_barcode"));  // no file can go there
    cloudtest::CloudModule module;
    ASSERT_TRUE(openModule(module));
    EXPECT_EQ(say(module, 1, "setProperty serverport:6000\r\n"),
              "setProperty 320 extLength:19\r\nfile create failed.");
    EXPECT_EQ(say(module, 2, "getProperty serverport\r\n"), "getProperty 200 serverPort:0\r\n");
}

TEST_F(CloudApp, ToolDrivesTheModuleLineByHand) {
    // checkOnline as a raw frame: header to the box, command 0xC4, selector 11.
    std::string out;
    EXPECT_EQ(kelctl("--serial " + moduleLine() + " raw 00f110f00000000000c40b", out), 0) << out;
    std::string expected = "checkOnline 200";
    std::string hex;
    for (char c : expected) {
        char b[4];
        std::snprintf(b, sizeof b, "%02x", uint8_t(c));
        hex += b;
    }
    std::string flat;
    for (char c : out)
        if (std::isxdigit(uint8_t(c))) flat += char(std::tolower(uint8_t(c)));
    EXPECT_NE(flat.find(hex), std::string::npos) << out;
}

TEST_F(CloudApp, ToolPlaysTheCloudService) {
    std::string out;
    EXPECT_EQ(kelctl("--serial " + moduleLine() + " cloud 2 \"getProperty devicetype\"", out), 0);
    EXPECT_EQ(out, "getProperty 200 deviceType:0x8d52\r\n");
    EXPECT_EQ(kelctl("--serial " + moduleLine() + " cloud 14", out), 8) << out;
    // The control line does not carry cloud commands: no answer comes.
    EXPECT_EQ(
        kelctl("--timeout 300 --serial " + dir.path().toStdString() + "/sim/ttyS2 cloud 11", out),
        5)
        << out;
}

}  // namespace
}  // namespace e2e
