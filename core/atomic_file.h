#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

// Files the application owns are replaced whole: a power cut at any moment
// leaves either the old or the new content.
namespace AtomicFile {
// `mappedPath` is already under the root prefix. Creates the parent folder.
bool write(const QString& mappedPath, const QByteArray& data);
// Reads at most `maxBytes`; false when the file cannot be opened.
bool read(const QString& mappedPath, QByteArray& out, qint64 maxBytes);

// Test hook: when set and it returns true for a path, the write stops halfway
// as if the power had failed, and write() returns false.
using FaultInjector = std::function<bool(const QString& mappedPath)>;
void setFaultInjector(FaultInjector injector);
}  // namespace AtomicFile
