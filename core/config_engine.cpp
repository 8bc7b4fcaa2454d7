/*
 * Holds the application's settings as a fixed list of ConfigItem values bound to the keys of one
 * SettingsFile, and performs the start-up duties tied to them. The first pInstance call builds the
 * engine, which loads the file and creates every item in createItems. Each item checks the text
 * stored for its key, falls back to its default when that text is refused, and stores the default
 * for a missing key where allowed. Reads and writes index items_ by ConfigName while holding
 * mutex_, so the table in createItems must list the items in enum order. pInstance then reads the
 * chip id, makes sure the parameter file is sound and reads the launcher settings.
 */
#include "core/config_engine.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <algorithm>

#include "core/atomic_file.h"
#include "core/factory_table.h"
#include "core/global.h"
#include "core/log_msg.h"
#include "core/paths.h"
#include "core/shell_arg.h"
#include "core/utils.h"
#include "core/wifi_values.h"
#include "hal/board.h"
#include "hal/soc_registers.h"

ConfigEngine* ConfigEngine::p_config = nullptr;
// Key-to-name lookup filled by createItems; static, so it outlives reloads.
QHash<QString, ConfigItem::ConfigName> ConfigEngine::_itemMap;
// A reference bound at static initialisation to factoryParameterFile's table.
const std::array<uint8_t, 4096>& ConfigEngine::default_para_ramlist = factoryParameterFile();

namespace {

bool isIpv4(const QString& text) {
    static const QRegularExpression re(
        R"(^((25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)\.){3}(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)$)");
    return re.match(text).hasMatch();
}

// Six pairs of hex digits joined by colons, as in "FF:FF:FF:FF:FF:FF"; dashes are refused.
bool isMac(const QString& text) {
    static const QRegularExpression re("^([0-9A-Fa-f]{2}:){5}[0-9A-Fa-f]{2}$");
    return re.match(text).hasMatch();
}

constexpr int kAccessCodeMaxDigits = 16;

bool inRange(const QVariant& v, qlonglong lo, qlonglong hi) {
    bool ok = false;
    // The text is trimmed, then parsed as a 64-bit number: " 5005 " passes Port, but "5005x" and
    // "" fail.
    qlonglong n = v.toString().trimmed().toLongLong(&ok);
    return ok && n >= lo && n <= hi;
}

}  // namespace

ConfigItem::ConfigItem(ConfigName name, QString key, QVariant defaultValue, bool numeric,
                       Check check, SettingsFile* settings, bool readOnly, bool storeDefault)
    : name_(name),
      key_(std::move(key)),
      default_(std::move(defaultValue)),
      numeric_(numeric),
      check_(check),
      readOnly_(readOnly),
      settings_(settings) {
    QVariant stored = settings_->value(key_);
    // Empty stored text counts as missing. The default is used and, unless the item is read-only
    // or storeDefault is false, put into the settings; createItems saves the file afterwards.
    if (!stored.isValid() || stored.toString().isEmpty()) {
        value_ = default_;
        if (!readOnly_ && storeDefault) settings_->setValue(key_, default_);
    } else if (!accepts(stored)) {
        // Secret items are logged by key only, never with the stored text.
        if (isSecret())
            writeLogMsg(2, QString("settings: %1 is not valid, using the default").arg(key_));
        else
            writeLogMsg(2, QString("settings: %1 = \"%2\" is not valid, using the default \"%3\"")
                               .arg(key_, stored.toString(), default_.toString()));
        value_ = default_;
    } else {
        value_ = normalise(stored);
    }
}

QVariant ConfigItem::normalise(const QVariant& v) const {
    // Defaults do not pass through here: eMovcloudserverport keeps its default "" as text.
    if (!numeric_) return v.toString();
    // An empty numeric value, which only OptionalPort accepts, becomes 0; " 80 " becomes 80 as a
    // qlonglong.
    if (v.toString().trimmed().isEmpty()) return 0;
    return v.toString().trimmed().toLongLong();
}

bool ConfigItem::accepts(const QVariant& v) const {
    const QString text = v.toString();
    switch (check_) {
        case Check::Any:
            return true;
        case Check::Port:
            return inRange(v, 1, 65535);
        case Check::OptionalPort:
            // Unlike Port, 0 is also allowed here.
            return text.trimmed().isEmpty() || inRange(v, 0, 65535);
        case Check::Ipv4:
            return isIpv4(text);
        case Check::Mac:
            return isMac(text);
        case Check::Byte:
            return inRange(v, 0, 255);
        case Check::Positive:
            // 1 to 2^31-1; the default 3932160 of KelMaxPixel_UINT passes.
            return inRange(v, 1, 0x7FFFFFFF);
        case Check::FolderName:
            // Joined to the USB mount point: one plain folder name, nothing that climbs out.
            return !text.isEmpty() && !text.contains('/') && !text.contains('\\') && text != "." &&
                   text != "..";
        case Check::AccessCode:
            // Typed on the number pad: digits only.
            return !text.isEmpty() && text.size() <= kAccessCodeMaxDigits &&
                   std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
        case Check::WifiSsid:
            return WifiValues::validSsid(text);
        case Check::WifiPassphrase:
            return WifiValues::validPassphrase(text);
        case Check::WifiChannel:
            // Only the channel is trimmed before its check; SSID and passphrase are judged exactly
            // as given.
            return WifiValues::validChannel(text.trimmed());
    }
    return false;
}

// Uses the same test as the constructor: empty text counts as not stored.
bool ConfigItem::isStored() const {
    const QVariant stored = settings_->value(key_);
    return stored.isValid() && !stored.toString().isEmpty();
}

// With save false, the value goes into the settings in memory only; write_config_variants uses
// this to store many values with one save. A read-only item changes only in memory.
bool ConfigItem::setValue(const QVariant& v, bool save) {
    if (!accepts(v)) return false;
    value_ = normalise(v);
    if (readOnly_) return true;
    settings_->setValue(key_, value_);
    return !save || settings_->save();
}

ConfigEngine::ConfigEngine() {
    // The parent folder is created before the SettingsFile is built on the path; chattr +S asks
    // the file system for synchronous updates, with the path quoted by shellArg.
    QString path = Paths::map(kSettingsPath);
    Paths::ensureParent(path);
    settings_ = std::make_unique<SettingsFile>(path);
    Utils::system_mutex(QString("chattr +S %1").arg(shellArg(path)));
    settings_->load();
    createItems();
}

void ConfigEngine::createItems() {
    using C = ConfigItem::Check;
    struct Def {
        ConfigItem::ConfigName name;
        const char* key;
        QVariant def;
        bool numeric;
        C check;
        bool storeDefault = true;
    };
    // The order here must equal the ConfigName order: items_ is indexed by name, and each entry is
    // pushed in table order.
    const Def defs[] = {
        {ConfigItem::TcpPort, "config/TcpPort", 5005, true, C::Port},
        {ConfigItem::UdpPort, "config/UdpPort", 5008, true, C::Port},
        {ConfigItem::IPAddress, "config/IPAddress", "192.168.1.199", false, C::Ipv4},
        {ConfigItem::SubNetMask, "config/SubNetMask", "255.255.255.0", false, C::Ipv4},
        {ConfigItem::GateWay, "config/GateWay", "192.168.1.1", false, C::Ipv4},
        {ConfigItem::MAC, "config/MAC", "FF:FF:FF:FF:FF:FF", false, C::Mac},
        {ConfigItem::Barcode, "config/Barcode", "", false, C::Any},
        {ConfigItem::WifiIPAddress, "config/WifiIPAddress", "192.168.22.101", false, C::Ipv4},
        {ConfigItem::EDIDCheck, "config/EDIDCheck", "Once", false, C::Any},
        {ConfigItem::SourceCheck, "config/SourceCheck", 255, true, C::Byte},
        {ConfigItem::ImageLayoutPassword, "config/ImageLayoutPassword", "No", false, C::Any},
        {ConfigItem::eMovcloudserverip, "config/eMovcloudserverip", "", false, C::Any},
        {ConfigItem::eMovcloudserverport, "config/eMovcloudserverport", "", true, C::OptionalPort},
        {ConfigItem::eMovclouduserip, "config/eMovclouduserip", "", false, C::Any},
        {ConfigItem::eMovcloudcontrollername, "config/eMovcloudcontrollername", "", false, C::Any},
        {ConfigItem::KelMaxPixel_UINT, "config/KelMaxPixel_UINT", 3932160, true, C::Positive},
        {ConfigItem::usbupgradedir, "config/usbupgradedir", "KEL-R9", false, C::FolderName},
        {ConfigItem::AgeingAccessCode, "config/AgeingAccessCode", "8462", false, C::AccessCode},
        // Where UDP answers go; a box on a test PC keeps them on loopback.
        {ConfigItem::UdpBroadcast, "config/UdpBroadcast", "255.255.255.255", false, C::Ipv4},
        // The WiFi access point; the passphrase never goes into a log line. A
        // box upgraded from a release that kept them in the access point's file
        // alone has none here yet: the WiFi manager stores the ones of that
        // file, so the factory values must not be stored over them first.
        {ConfigItem::WifiSsid, "config/WifiSsid", WifiValues::kFactorySsid, false, C::WifiSsid,
         false},
        {ConfigItem::WifiPassphrase, "config/WifiPassphrase", WifiValues::kFactoryPassphrase, false,
         C::WifiPassphrase, false},
        {ConfigItem::WifiChannel, "config/WifiChannel", WifiValues::kFactoryChannel, true,
         C::WifiChannel, false},
    };
    // Pointers handed out earlier by getConfigItem stop pointing to live items from here on.
    items_.clear();
    for (const Def& d : defs) {
        // insert replaces an existing key, so a reload keeps one entry per key.
        _itemMap.insert(d.key, d.name);
        items_.push_back(std::make_unique<ConfigItem>(d.name, d.key, d.def, d.numeric, d.check,
                                                      settings_.get(), false, d.storeDefault));
    }
    // Defaults given to missing keys are stored; a failed save is logged and
    // leaves the file as it was.
    settings_->save();
}

// Holds mutex_ across the load and the rebuild, so no read or write sees a half-built item list.
void ConfigEngine::reload() {
    QMutexLocker lock(&mutex_);
    settings_->load();
    createItems();
}

// The start-up duties run only on the first call, right after the engine is built.
ConfigEngine* ConfigEngine::pInstance() {
    if (!p_config) {
        p_config = new ConfigEngine();
        readChipId();
        ensureParameterFile();
        checkLoaderSettings();
    }
    return p_config;
}

QVariant ConfigEngine::read_config_variant(ConfigItem::ConfigName name) const {
    QMutexLocker lock(&mutex_);
    // Names outside the table, ItemCount included, give an invalid QVariant.
    if (name < 0 || name >= static_cast<int>(items_.size())) return {};
    return items_[name]->value();
}

bool ConfigEngine::write_config_variant(ConfigItem::ConfigName name, const QVariant& value) {
    QMutexLocker lock(&mutex_);
    if (name < 0 || name >= static_cast<int>(items_.size())) return false;
    return items_[name]->setValue(value);
}

bool ConfigEngine::write_config_variants(
    const std::vector<std::pair<ConfigItem::ConfigName, QVariant>>& values) {
    QMutexLocker lock(&mutex_);
    // First pass only: any bad name or refused value returns false before a single item has
    // changed.
    for (const auto& [name, value] : values)
        if (name < 0 || name >= static_cast<int>(items_.size()) || !items_[name]->accepts(value))
            return false;
    // If the one save fails, the new values are in use but not stored.
    for (const auto& [name, value] : values) items_[name]->setValue(value, false);
    return settings_->save();
}

QVariant ConfigEngine::stored_config_variant(ConfigItem::ConfigName name) const {
    QMutexLocker lock(&mutex_);
    if (name < 0 || name >= static_cast<int>(items_.size())) return {};
    // A separate SettingsFile loaded from the same path, so values changed in memory but not yet
    // saved do not show up.
    SettingsFile onFlash(settings_->path());
    onFlash.load();
    return onFlash.value(items_[name]->key());
}

bool ConfigEngine::is_stored(ConfigItem::ConfigName name) const {
    QMutexLocker lock(&mutex_);
    if (name < 0 || name >= static_cast<int>(items_.size())) return false;
    return items_[name]->isStored();
}

bool ConfigEngine::containsItemStr(const QString& key) { return _itemMap.contains(key); }

ConfigItem::ConfigName ConfigEngine::strToItem(const QString& key) {
    // An unknown key gives ItemCount.
    return _itemMap.value(key, ConfigItem::ItemCount);
}

ConfigItem* ConfigEngine::getConfigItem(const QString& key) {
    auto name = strToItem(key);
    // nullptr for an unknown key.
    return name == ConfigItem::ItemCount ? nullptr : items_[name].get();
}

void ConfigEngine::readChipId() {
    auto window = hal::board().openRegisterWindow();
    // If the register window cannot be opened or mapped, g_pid is left untouched.
    if (!window || !window->map(hal::soc::kWindowBase, hal::soc::kWindowLength)) return;
    uint32_t words[3];
    // Three consecutive 32-bit words, at kUidOffset plus 0, 4 and 8.
    for (int i = 0; i < 3; ++i) words[i] = window->read32(hal::soc::kUidOffset + 4 * i);
    uint32_t control = window->read32(hal::soc::kUidControlOffset);
    // Clears only bit 8 of the control register; every other bit is written back as read.
    window->write32(hal::soc::kUidControlOffset, control & ~(1u << 8));
    window->unmap();
    debugPrint("\n mmap uuid161= %#x ,%#X ,%#x \n", words[0], words[1], words[2]);
    // 32 bytes: the hexadecimal MD5 of the three id words, stable per chip.
    QByteArray raw(reinterpret_cast<const char*>(words), sizeof words);
    QByteArray hex = QCryptographicHash::hash(raw, QCryptographicHash::Md5).toHex();
    // A 16-byte MD5 gives 32 hex characters, copied into g_pid with no terminator added.
    std::copy(hex.begin(), hex.begin() + 32, g_pid);
}

void ConfigEngine::ensureParameterFile() {
    // Held for the whole check and restore, so no other holder of this mutex sees the file
    // half-replaced.
    QMutexLocker lock(&Utils::_file_deal_mutex);
    QString path = Paths::map(kParamFilePath);
    QByteArray content;
    bool opened = AtomicFile::read(path, content, ParamFile::kSize + 1);
    // Sound means at least kMinValidSize bytes, starting with two 0xAA bytes.
    bool valid = opened && content.size() >= ParamFile::kMinValidSize &&
                 static_cast<uint8_t>(content[0]) == 0xAA &&
                 static_cast<uint8_t>(content[1]) == 0xAA;
    if (valid) return;
    if (opened) {
        // Keep the damaged file for inspection; never load a truncated image as good.
        writeLogMsg(1, QString("parameter file damaged (%1 bytes), restoring factory values")
                           .arg(content.size()));
        // Moved to "<path>.bad" in the same folder, replacing an earlier one; the factory table is
        // then written in its place.
        AtomicFile::rename(path, path + ".bad");
    } else {
        // A missing or unreadable file goes straight to the factory values.
        debugPrint("\n ConfigEngine::pInstance error fopen 01!");
    }
    const auto& table = factoryParameterFile();
    // The whole 4096-byte factory table is written at once, through the temporary-file path.
    if (!AtomicFile::write(path, QByteArray(reinterpret_cast<const char*>(table.data()),
                                            static_cast<int>(table.size())))) {
        writeLogMsg(1, "cannot create the parameter file " + path);
    }
    Utils::system_mutex("sync");
}

void ConfigEngine::checkLoaderSettings() {
    SettingsFile loader(Paths::map(kLoaderPath));
    loader.load();
    // 1 only when app-1/app_path equals kStandardAppPath exactly, " -platform linuxfb" included; a
    // missing file or key gives 0.
    g_update_status = loader.value("app-1/app_path").toString() == kStandardAppPath ? 1 : 0;
}
