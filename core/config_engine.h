#pragma once
#include <QHash>
#include <QMutex>
#include <QString>
#include <QVariant>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/settings_file.h"

// One setting of "/data/configs/tcpip.ini", bound to its key.
class ConfigItem {
public:
    enum ConfigName {
        TcpPort,
        UdpPort,
        IPAddress,
        SubNetMask,
        GateWay,
        MAC,
        Barcode,
        WifiIPAddress,
        EDIDCheck,
        SourceCheck,
        ImageLayoutPassword,
        eMovcloudserverip,
        eMovcloudserverport,
        eMovclouduserip,
        eMovcloudcontrollername,
        KelMaxPixel_UINT,
        usbupgradedir,
        AgeingAccessCode,
        UdpBroadcast,
        WifiSsid,
        WifiPassphrase,
        WifiChannel,
        ItemCount
    };
    enum class Check {
        Any,
        Port,
        OptionalPort,
        Ipv4,
        Mac,
        Byte,
        Positive,
        FolderName,
        AccessCode,
        WifiSsid,
        WifiPassphrase,
        WifiChannel
    };

    // `storeDefault` false: a missing key is not written with the default; its
    // owner stores the value it finds elsewhere (see isStored).
    ConfigItem(ConfigName name, QString key, QVariant defaultValue, bool numeric, Check check,
               SettingsFile* settings, bool readOnly = false, bool storeDefault = true);

    ConfigName name() const { return name_; }
    const QString& key() const { return key_; }
    QVariant value() const { return value_; }
    bool isNumeric() const { return numeric_; }
    // Stores the value and saves the file; refuses (false) a value that fails
    // the item's check. False too when the file could not be saved (the value
    // is then in use but not stored; the next save stores it).
    bool setValue(const QVariant& value, bool save = true);
    // Whether `value` (as text or number) is acceptable for this item.
    bool accepts(const QVariant& value) const;
    // An access code or passphrase: its value never goes into a log line.
    bool isSecret() const { return check_ == Check::AccessCode || check_ == Check::WifiPassphrase; }
    // Whether the settings file holds the key (its value in use may still be
    // the default, when the stored one was not acceptable).
    bool isStored() const;

private:
    QVariant normalise(const QVariant& v) const;
    ConfigName name_;
    QString key_;
    QVariant default_;
    bool numeric_;
    Check check_;
    bool readOnly_;
    SettingsFile* settings_;
    QVariant value_;
};

class ConfigEngine {
public:
    static ConfigEngine* pInstance();
    static ConfigEngine* p_config;

    QVariant read_config_variant(ConfigItem::ConfigName name) const;
    bool write_config_variant(ConfigItem::ConfigName name, const QVariant& value);
    // Several settings at once: all are checked first, then stored together
    // in one save of the file, so a refused or failed write stores none of them.
    bool write_config_variants(
        const std::vector<std::pair<ConfigItem::ConfigName, QVariant>>& values);
    // The value the settings file holds now (read from the file, not the
    // value in use): shows whether a write really reached the flash.
    QVariant stored_config_variant(ConfigItem::ConfigName name) const;
    // Whether the settings file has the item at all (ConfigItem::isStored).
    bool is_stored(ConfigItem::ConfigName name) const;
    static bool containsItemStr(const QString& key);
    static ConfigItem::ConfigName strToItem(const QString& key);
    ConfigItem* getConfigItem(const QString& key);

    // The factory parameter file (see factory_table.h).
    static const std::array<uint8_t, 4096>& default_para_ramlist;

    // Re-reads every item from the file (tests, and after a factory reset).
    void reload();

    static constexpr const char* kSettingsPath = "/data/configs/tcpip.ini";
    static constexpr const char* kLoaderPath = "/data/configs/led_load_config.ini";
    static constexpr const char* kParamFilePath = "/data/ram_device_info";
    static constexpr const char* kStandardAppPath = "/data/app/kelR27N -platform linuxfb";

    // Start-up duties, callable on their own for tests.
    static void readChipId();
    static void ensureParameterFile();
    static void checkLoaderSettings();

private:
    ConfigEngine();
    void createItems();
    // Links and the panel read and write settings from their own threads.
    mutable QMutex mutex_;
    std::unique_ptr<SettingsFile> settings_;
    std::vector<std::unique_ptr<ConfigItem>> items_;
    static QHash<QString, ConfigItem::ConfigName> _itemMap;
};
