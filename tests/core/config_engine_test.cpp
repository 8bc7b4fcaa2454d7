/*
 * Tests ConfigEngine, the singleton that reads the settings file, the parameter file and the
 * loader settings, each test on a fresh root. Several properties are covered. First start writes
 * the defaults, and invalid stored values fall back to defaults with a log entry. Writes are
 * validated and persist across a fresh engine. A missing or short parameter file is recovered from
 * the factory table. Full disks, failed saves and FIFOs leave the files intact and let start-up
 * finish. Many checks go through process globals such as g_port and g_update_status, which the
 * engine sets as it starts.
 */
#include "core/config_engine.h"

#include <gtest/gtest.h>

#include <QSettings>

#include "core/atomic_file.h"
#include "core/factory_table.h"
#include "core/global.h"
#include "core/log_msg.h"
#include "core/utils.h"
#include "tests/support/file_faults.h"
#include "tests/support/test_root.h"

namespace {

// ConfigEngine is a process singleton; each test builds a fresh one on its own root.
ConfigEngine* freshEngine() {
    // Deleting the engine and clearing the pointer makes pInstance build a new engine that reads
    // the current root's files.
    delete ConfigEngine::p_config;
    ConfigEngine::p_config = nullptr;
    return ConfigEngine::pInstance();
}

void storeSetting(TestRoot& root, const QString& key, const QVariant& value) {
    // The temporary QSettings writes its value to the file when it is destroyed at the end of the
    // statement, before any engine reads it.
    QSettings(root.path(ConfigEngine::kSettingsPath), QSettings::IniFormat).setValue(key, value);
}

// Every key but the access point's three: the WiFi manager stores those at
// its start, from the access point's file when the box has one.
TEST(ConfigEngine, FreshDeviceGetsEveryKeyAtItsDefault) {
    TestRoot root;
    ConfigEngine* engine = freshEngine();
    Utils::getIPAddress();
    QSettings ini(root.path(ConfigEngine::kSettingsPath), QSettings::IniFormat);
    // The engine writes only the "config" group, which holds 19 keys on a fresh device.
    EXPECT_EQ(ini.childGroups(), QStringList{"config"});
    ini.beginGroup("config");
    EXPECT_EQ(ini.childKeys().size(), 19);
    for (auto item : {ConfigItem::WifiSsid, ConfigItem::WifiPassphrase, ConfigItem::WifiChannel})
        EXPECT_FALSE(engine->is_stored(item)) << item;
    // An item that has not been stored still reads as its default.
    EXPECT_EQ(engine->read_config_variant(ConfigItem::WifiSsid).toString(), "KEL-WIFI_C1");
    EXPECT_EQ(ini.value("TcpPort").toInt(), 5005);
    EXPECT_EQ(ini.value("IPAddress").toString(), "192.168.1.199");
    EXPECT_EQ(ini.value("usbupgradedir").toString(), "KEL-R9");
    EXPECT_EQ(ini.value("AgeingAccessCode").toString(), "8462");
    EXPECT_EQ(ini.value("UdpBroadcast").toString(), "255.255.255.255");
    EXPECT_EQ(g_port, 5005);
    EXPECT_EQ(g_int_tcp_port, 5005);
    EXPECT_EQ(g_kel_max_pixel, 3932160);
    EXPECT_EQ(g_check_source, 255);
    EXPECT_EQ(g_eMov_cloud, 0);
    // The first shell command the board sees sets the synchronous-update attribute on the settings
    // file.
    EXPECT_EQ(root.board().shellLog().front(),
              "chattr +S " + root.path(ConfigEngine::kSettingsPath).toStdString());
}

struct BadValue {
    const char* key;
    const char* stored;
    QVariant expected;
    ConfigItem::ConfigName item;
};

TEST(ConfigEngine, BadValuesFallBackToDefaultsAndAreLogged) {
    // Each value is out of range or malformed for its key: a port above 65535 or not a number, an
    // address octet of 300, a MAC without hex digits, an upgrade folder that climbs out, an access
    // code with a space.
    const BadValue cases[] = {
        {"TcpPort", "70000", 5005, ConfigItem::TcpPort},
        {"TcpPort", "port", 5005, ConfigItem::TcpPort},
        {"IPAddress", "192.168.1.300", "192.168.1.199", ConfigItem::IPAddress},
        {"MAC", "zz:zz", "FF:FF:FF:FF:FF:FF", ConfigItem::MAC},
        {"SourceCheck", "-1", 255, ConfigItem::SourceCheck},
        {"KelMaxPixel_UINT", "0", 3932160, ConfigItem::KelMaxPixel_UINT},
        {"usbupgradedir", "../../etc", "KEL-R9", ConfigItem::usbupgradedir},
        {"AgeingAccessCode", "84 62", "8462", ConfigItem::AgeingAccessCode},
    };
    for (const auto& c : cases) {
        TestRoot root;
        storeSetting(root, QString("config/") + c.key, c.stored);
        ConfigEngine* e = freshEngine();
        EXPECT_EQ(e->read_config_variant(c.item).toString(), c.expected.toString()) << c.key;
        // The log entry names the key, so a bad value can be traced to its setting.
        EXPECT_TRUE(root.readFile(kEventLogPath).contains(c.key)) << c.key;
    }
}

// The access code is checked like any setting, but neither a bad stored code
// nor the default it falls back to is written to the log.
TEST(ConfigEngine, AccessCodeNeverReachesTheLog) {
    // A code with a letter, one with a space and one 17 digits long are all refused.
    const char* const stored[] = {"12a4", "84 62", "12345678901234567"};
    for (const char* bad : stored) {
        TestRoot root;
        storeSetting(root, "config/AgeingAccessCode", bad);
        ConfigEngine* e = freshEngine();
        EXPECT_EQ(e->read_config_variant(ConfigItem::AgeingAccessCode).toString(), "8462") << bad;
        QByteArray log = root.readFile(kEventLogPath);
        EXPECT_TRUE(log.contains("AgeingAccessCode")) << bad;
        EXPECT_FALSE(log.contains(bad)) << bad;
        EXPECT_FALSE(log.contains("8462")) << bad;
        // The write path applies the same check: "04 17" is refused, and the accepted "0417" is
        // read back from the file by a fresh engine.
        EXPECT_TRUE(e->write_config_variant(ConfigItem::AgeingAccessCode, "0417"));
        EXPECT_FALSE(e->write_config_variant(ConfigItem::AgeingAccessCode, "04 17"));
        EXPECT_EQ(freshEngine()->read_config_variant(ConfigItem::AgeingAccessCode).toString(),
                  "0417");
    }
}

TEST(ConfigEngine, StoredValuesAreReadAndWritesRoundTrip) {
    TestRoot root;
    storeSetting(root, "config/TcpPort", 6000);
    storeSetting(root, "config/eMovcloudcontrollername", "hall-3");
    ConfigEngine* e = freshEngine();
    Utils::getIPAddress();
    EXPECT_EQ(g_port, 6000);
    EXPECT_EQ(g_int_tcp_port, 6000);
    EXPECT_EQ(g_eMov_cloud, 1);  // a controller name alone turns the cloud link on

    EXPECT_TRUE(e->write_config_variant(ConfigItem::IPAddress, "10.0.0.7"));
    // Writes are validated before they are stored: octet 700 and port 0 are refused and return
    // false.
    EXPECT_FALSE(e->write_config_variant(ConfigItem::IPAddress, "10.0.0.700"));
    EXPECT_FALSE(e->write_config_variant(ConfigItem::TcpPort, 0));
    // A fresh engine reads the file again, so this proves the accepted address was stored.
    EXPECT_EQ(freshEngine()->read_config_variant(ConfigItem::IPAddress).toString(), "10.0.0.7");
    EXPECT_TRUE(ConfigEngine::containsItemStr("config/GateWay"));
    EXPECT_EQ(ConfigEngine::strToItem("config/GateWay"), ConfigItem::GateWay);
    // An unknown key maps to ItemCount rather than to an item.
    EXPECT_EQ(ConfigEngine::strToItem("config/Nope"), ConfigItem::ItemCount);
}

TEST(ConfigEngine, MissingOrDamagedParameterFileIsRecreatedFromFactoryTable) {
    const QByteArray factory(reinterpret_cast<const char*>(factoryParameterFile().data()), 4096);
    // Sizes 0, 100 and 3329 leave an empty or cut copy of the factory bytes, and each must be
    // replaced by the full 4096-byte factory table.
    for (int size : {-1, 0, 100, 3329}) {  // -1: no file at all
        TestRoot root;
        if (size >= 0) root.writeFile(ConfigEngine::kParamFilePath, factory.left(size));
        freshEngine();
        EXPECT_EQ(root.readFile(ConfigEngine::kParamFilePath), factory) << size;
        if (size >= 0) {
            // A file that existed but was damaged is kept aside under the .bad name; with no file
            // there is nothing to keep.
            EXPECT_TRUE(QFile::exists(root.path("/data/ram_device_info.bad")));
        }
    }
}

TEST(ConfigEngine, LoaderSettingsDecideUpdateStatus) {
    for (const char* path : {ConfigEngine::kStandardAppPath, "/data/app/other"}) {
        TestRoot root;
        QSettings(root.path(ConfigEngine::kLoaderPath), QSettings::IniFormat)
            .setValue("app-1/app_path", path);
        freshEngine();
        // g_update_status is 1 only when app-1/app_path names the standard application path.
        EXPECT_EQ(g_update_status, QString(path) == ConfigEngine::kStandardAppPath ? 1 : 0);
    }
}

// A full data folder: neither the start-up (which adds missing keys) nor a
// change may leave the settings file empty or cut, and a change that could
// not be stored says so. With one block free there is room for the file (and
// for the lock file QSettings makes beside it) but not for both.
TEST(ConfigEngine, FullDiskKeepsTheSettingsFile) {
    // Two amounts of free space, none and one 4096-byte block, are each tried at start-up and on a
    // change.
    for (long leave : {0, 4096})
        for (bool atStartUp : {true, false}) {
            SCOPED_TRACE(QString("%1 free, %2")
                             .arg(leave)
                             .arg(atStartUp ? "start-up" : "change")
                             .toStdString());
            TestRoot root;
            SmallFileSystem fs(root.path("/data"), 64);
            if (!fs.mounted()) GTEST_SKIP() << fs.why().toStdString();
            storeSetting(root, "config/TcpPort", 6000);
            // In the change case the engine starts before the fill, so the missing keys are
            // already stored and only the change meets the full disk.
            if (!atStartUp) freshEngine();
            const QByteArray before = root.readFile(ConfigEngine::kSettingsPath);
            ASSERT_TRUE(fs.fill(leave));

            ConfigEngine* e = freshEngine();
            bool changed = false;
            if (!atStartUp) changed = e->write_config_variant(ConfigItem::IPAddress, "10.0.0.7");
            QSettings ini(root.path(ConfigEngine::kSettingsPath), QSettings::IniFormat);
            EXPECT_EQ(ini.value("config/TcpPort").toInt(), 6000);
            // The file holds the new address exactly when the write reported success.
            EXPECT_EQ(ini.value("config/IPAddress").toString() == "10.0.0.7", changed);
            if (leave == 0) {
                EXPECT_FALSE(changed);
                // With no free space at all, the file stays unchanged byte for byte.
                EXPECT_EQ(root.readFile(ConfigEngine::kSettingsPath), before);
            }
        }
}

TEST(ConfigEngine, SettingsThatCannotBeSavedAreReportedAndTheFileKept) {
    TestRoot root;
    ConfigEngine* e = freshEngine();
    const QByteArray before = root.readFile(ConfigEngine::kSettingsPath);
    // Only the sync of tcpip.ini fails, with EIO, so other files are written as usual.
    AtomicFile::setFaultInjector([](const QString& path, AtomicFile::Step step) {
        return path.endsWith("tcpip.ini") && step == AtomicFile::Step::Sync ? EIO : 0;
    });
    EXPECT_FALSE(e->write_config_variant(ConfigItem::GateWay, "10.0.0.1"));
    AtomicFile::setFaultInjector(nullptr);
    EXPECT_EQ(root.readFile(ConfigEngine::kSettingsPath), before);
    EXPECT_TRUE(root.readFile(kEventLogPath).contains("cannot save"));
    // In use meanwhile, and stored by the next save that succeeds.
    EXPECT_EQ(e->read_config_variant(ConfigItem::GateWay).toString(), "10.0.0.1");
    // A later successful save of a different item also stores the gateway held in memory, which a
    // fresh engine then reads.
    EXPECT_TRUE(e->write_config_variant(ConfigItem::TcpPort, 6001));
    EXPECT_EQ(freshEngine()->read_config_variant(ConfigItem::GateWay).toString(), "10.0.0.1");
}

// A FIFO in place of a settings file would block its reader for ever.
TEST(ConfigEngine, SpecialFilesInPlaceOfSettingsDoNotHangStartUp) {
    for (const char* file : {ConfigEngine::kSettingsPath, ConfigEngine::kLoaderPath}) {
        SCOPED_TRACE(file);
        TestRoot root;
        ASSERT_TRUE(makeFifo(root.path(file)));
        ConfigEngine* e = nullptr;
        // finishesWithin fails the test if the engine's start blocks on the FIFO.
        EXPECT_TRUE(finishesWithin(root.path(file), [&] { e = freshEngine(); }));
        ASSERT_NE(e, nullptr);
        // The FIFO is not read, so the settings fall back to their defaults and the update status
        // to 0.
        EXPECT_EQ(e->read_config_variant(ConfigItem::TcpPort).toInt(), 5005);
        EXPECT_EQ(g_update_status, 0);
        EXPECT_TRUE(root.readFile(kEventLogPath).contains("not a regular file"));
    }
}

TEST(ConfigEngine, ChipIdIsStableAndNotZero) {
    TestRoot root;
    freshEngine();
    // g_pid holds 32 bytes; the value from the first start is kept for comparison after g_pid is
    // zeroed and read again.
    std::string first(reinterpret_cast<const char*>(g_pid), 32);
    std::fill(std::begin(g_pid), std::end(g_pid), 0);
    ConfigEngine::readChipId();
    // Reading again after zeroing gives the same bytes, so the id is produced afresh each time
    // rather than left over in g_pid.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g_pid), 32), first);
    EXPECT_NE(first, std::string(32, '\0'));
}

}  // namespace
