#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

// Files the application owns are replaced whole: a power cut or a full disk
// at any moment leaves either the old or the new content. Every path here is
// already under the root prefix and goes through Paths::openInside: nothing
// is read, written or removed through a link that leads out of its area.
namespace AtomicFile {
// The data go to a temporary file beside the file ("<name>.XXXXXX.tmp"),
// which replaces it only when every step (write, flush, sync, close)
// succeeded; otherwise the old file stays, the temporary file is removed, the
// failure is logged and false is returned. A link in the file's place is
// replaced itself, unless it leads out of the area: then nothing is written
// (logged). Creates the parent folders.
bool write(const QString& mappedPath, const QByteArray& data);
// Reads at most `maxBytes` of a regular file; false when there is none. The
// open never blocks: anything else in its place (a FIFO, a device) is logged
// and refused, and so is a file that lies outside the area.
bool read(const QString& mappedPath, QByteArray& out, qint64 maxBytes);
// Removes a file (a link itself, never what it leads to); true when it is gone.
bool remove(const QString& mappedPath);
// Renames a file within its folder, replacing `mappedTo`.
bool rename(const QString& mappedFrom, const QString& mappedTo);
// Removes the temporary files of writes that never finished (the box
// killed, a power cut) from `mappedFolder` and its sub-folders: plain files
// of a single link named as write() names them. Links are never followed;
// the number removed.
int removeLeftovers(const QString& mappedFolder);

// The steps of a write, for the fault injector.
enum class Step { Write, Flush, Sync, Close };
// Test hook: returns the errno that `step` of the write of a path fails
// with (a failed write step has written half of the data), or 0 to let the
// step run.
using FaultInjector = std::function<int(const QString& mappedPath, Step step)>;
void setFaultInjector(FaultInjector injector);
}  // namespace AtomicFile
