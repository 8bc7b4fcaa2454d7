#include "core/settings_file.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "core/atomic_file.h"
#include "core/log_msg.h"

namespace {

constexpr qint64 kMaxFileSize = 1 << 20;

// Each pass gets a new scratch folder: QSettings caches files by name, and a
// name used before could hand back an older parse.
QString scratchFile(const QTemporaryDir& dir) { return dir.path() + "/settings.ini"; }

// False only when no scratch copy could be made; what QSettings cannot make
// sense of it skips, as it would in place.
bool parse(const QByteArray& bytes, QMap<QString, QVariant>& out) {
    QTemporaryDir dir;
    QFile copy(scratchFile(dir));
    if (!dir.isValid() || !copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size())
        return false;
    copy.close();
    QSettings ini(scratchFile(dir), QSettings::IniFormat);
    out.clear();
    for (const QString& key : ini.allKeys()) out.insert(key, ini.value(key));
    return true;
}

bool format(const QMap<QString, QVariant>& values, QByteArray& out) {
    QTemporaryDir dir;
    if (!dir.isValid()) return false;
    {
        QSettings ini(scratchFile(dir), QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it) ini.setValue(it.key(), it.value());
        ini.sync();
        if (ini.status() != QSettings::NoError) return false;
    }
    // The scratch copy is no file of the box's: it lies in a folder of its own.
    QFile copy(scratchFile(dir));
    if (!copy.open(QIODevice::ReadOnly)) return false;
    out = copy.read(kMaxFileSize);
    return true;
}

// INI text carries no types: a value is what it reads back as.
QStringList asText(const QVariant& v) {
    return v.type() == QVariant::StringList ? v.toStringList() : QStringList{v.toString()};
}

bool sameText(const QMap<QString, QVariant>& a, const QMap<QString, QVariant>& b) {
    if (a.keys() != b.keys()) return false;
    for (auto it = a.begin(); it != a.end(); ++it)
        if (asText(it.value()) != asText(b[it.key()])) return false;
    return true;
}

}  // namespace

SettingsFile::SettingsFile(QString mappedPath) : path_(std::move(mappedPath)) {}

void SettingsFile::load() {
    values_.clear();
    changed_ = false;
    readable_ = true;
    QByteArray bytes;
    if (!AtomicFile::read(path_, bytes, kMaxFileSize)) return;
    if (!parse(bytes, values_)) {
        // Its keys are unknown, so a save would drop them: keep the file.
        readable_ = false;
        writeLogMsg(1, "settings " + path_ + " could not be read (no scratch copy): not saved");
    }
}

void SettingsFile::setValue(const QString& key, const QVariant& value) {
    auto it = values_.find(key);
    if (it != values_.end() && asText(it.value()) == asText(value)) return;
    values_.insert(key, value);
    changed_ = true;
}

bool SettingsFile::save() {
    if (!changed_) return true;
    if (!readable_) return false;
    QByteArray bytes;
    QMap<QString, QVariant> check;
    if (!format(values_, bytes) || !parse(bytes, check) || !sameText(values_, check)) {
        writeLogMsg(1, "cannot save the settings " + path_ +
                           ": the copy written does not read back whole, the old file stays");
        return false;
    }
    if (!AtomicFile::write(path_, bytes)) return false;
    changed_ = false;
    return true;
}
