#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

// Files the application owns are replaced whole: a power cut or a full disk
// at any moment leaves either the old or the new content.
namespace AtomicFile {
// `mappedPath` is already under the root prefix. The data go to a temporary
// file beside it, which replaces the file only when every step (write, flush,
// sync, close) succeeded; otherwise the old file stays, the temporary file is
// removed, the failure is logged and false is returned. A path that a
// symbolic link leads out of the data folder is refused and logged (see
// Paths::prepareWrite). Creates the parent folder.
bool write(const QString& mappedPath, const QByteArray& data);
// Reads at most `maxBytes` of a regular file; false when there is none. The
// open never blocks: anything else in its place (a FIFO, a device) is logged
// and refused.
bool read(const QString& mappedPath, QByteArray& out, qint64 maxBytes);

// The steps of a write, for the fault injector.
enum class Step { Write, Flush, Sync, Close };
// Test hook: returns the errno that `step` of the write of a path fails
// with (a failed write step has written half of the data), or 0 to let the
// step run.
using FaultInjector = std::function<int(const QString& mappedPath, Step step)>;
void setFaultInjector(FaultInjector injector);
}  // namespace AtomicFile
