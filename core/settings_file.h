#pragma once
#include <QMap>
#include <QString>
#include <QVariant>

// An INI settings file in QSettings' format that QSettings never opens in
// place: it would block on a FIFO there, and its own save can leave an empty
// file when the disk is full. The keys are held here; save() lets QSettings
// write them to a private scratch copy, checks that the copy reads back
// complete, and replaces the file with it atomically (AtomicFile).
class SettingsFile {
public:
    explicit SettingsFile(QString mappedPath);

    // Reads the file (again). A missing file has no keys; anything but a
    // regular file is logged and read as none. A file that was there but
    // could not be read is never saved over.
    void load();
    QVariant value(const QString& key) const { return values_.value(key); }
    void setValue(const QString& key, const QVariant& value);
    // Writes the keys when they changed since the last load or save. False,
    // logged, when the file could not be replaced whole: it stays as it was
    // and the next save tries again.
    bool save();
    const QString& path() const { return path_; }

private:
    QString path_;
    QMap<QString, QVariant> values_;
    bool changed_ = false;
    bool readable_ = true;
};
