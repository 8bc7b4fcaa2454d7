/*
 * Replaces, reads, removes and renames files under the application's area, always by first opening
 * the containing folder through Paths and then acting on names relative to that descriptor with
 * the *at calls. write() creates an exclusive temporary file beside the target, hands it to
 * writeAll for the write, flush, sync and close steps, renames it over the target and then syncs
 * the folder. removeLeftovers sweeps up the temporary files of writes that were cut short. A fault
 * injector set by tests, guarded by a mutex, can make any write step fail with an errno of its
 * choosing.
 */
#include "core/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/regular_file.h"
#include "core/log_msg.h"
#include "core/paths.h"

namespace {
// Guards injector: setFaultInjector replaces it and every write step reads it while holding this
// lock.
QMutex injectorMutex;
// Empty by default, so injectedError returns 0 and every step runs for real.
AtomicFile::FaultInjector injector;

constexpr int kMaxDepth = 16;  // each level of a walk holds a descriptor

// Gives the errno the injector picks for this path and step, or 0 when no injector is set or it
// lets the step run.
int injectedError(const QString& path, AtomicFile::Step step) {
    QMutexLocker lock(&injectorMutex);
    return injector ? injector(path, step) : 0;
}

const char* stepName(AtomicFile::Step step) {
    switch (step) {
        case AtomicFile::Step::Write:
            return "write";
        case AtomicFile::Step::Flush:
            return "flush";
        case AtomicFile::Step::Sync:
            return "sync";
        case AtomicFile::Step::Close:
            return "close";
    }
    // Reached only for a value outside the enum.
    return "?";
}

QString errorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// "<name>.XXXXXX.tmp", as no other file of ours is named.
QByteArray temporaryName(const QByteArray& name) {
    // 62 characters; sizeof counts the terminating NUL, so the draw is bounded by sizeof minus one
    // and the NUL is never picked.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // For example "tcpip.ini" becomes "tcpip.ini.aB3xQ9.tmp", the shape that isTemporaryName
    // matches.
    QByteArray temp = name + '.';
    for (int i = 0; i < 6; ++i)
        temp += alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet) - 1)];
    return temp + ".tmp";
}

bool isTemporaryName(const char* name) {
    // Any name of this shape matches, whoever made it; the part before the six characters must not
    // be empty.
    static const QRegularExpression pattern("^.+\\.[A-Za-z0-9]{6}\\.tmp$");
    return pattern.match(QFile::decodeName(name)).hasMatch();
}

// Runs one step; a step that fails (or is made to fail) leaves its errno.
template <class Action>
bool runStep(const QString& path, AtomicFile::Step step, Action action) {
    // An injected error skips the action entirely and leaves errno as a real failure would.
    if (int e = injectedError(path, step)) {
        errno = e;
        return false;
    }
    // Cleared so that a failure that sets no errno can be told apart and reported as EIO.
    errno = 0;
    if (action()) return true;
    if (errno == 0) errno = EIO;
    return false;
}

// Writes through stdio, whose buffer is emptied by the flush: a full disk
// often shows only there (or only at the sync or close on some file systems).
bool writeAll(const QString& path, const QByteArray& data, int fd, QString& why) {
    // On success the stream owns fd and fclose closes it, so fd is not closed again here; on
    // failure fd is still ours, hence the close.
    FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        why = QString("cannot open a stream: %1").arg(errorText(errno));
        ::close(fd);
        return false;
    }
    using AtomicFile::Step;
    const size_t size = static_cast<size_t>(data.size());
    Step step = Step::Write;
    bool ok;
    if (int e = injectedError(path, Step::Write)) {
        // A simulated failure of the write step still writes half the data, so the temporary file
        // holds a partial image as after a real short write.
        std::fwrite(data.constData(), 1, size / 2, f);  // as far as it got
        errno = e;
        ok = false;
    } else {
        errno = 0;
        ok = std::fwrite(data.constData(), 1, size, f) == size;
        if (!ok && errno == 0) errno = EIO;
    }
    // step records the last step tried, so the message names the one that failed; each step runs
    // only when all earlier ones succeeded.
    if (ok) ok = runStep(path, step = Step::Flush, [&] { return std::fflush(f) == 0; });
    if (ok) ok = runStep(path, step = Step::Sync, [&] { return ::fsync(fd) == 0; });
    // Keeps the errno of the earlier failure before fclose can overwrite it.
    int error = errno;
    // Closed in any case; a close that fails fails the write.
    const bool closed = runStep(path, Step::Close, [&] { return std::fclose(f) == 0; });
    // A failed close is reported only when every earlier step succeeded; otherwise the first
    // failure is the one named.
    if (ok && !closed) {
        step = Step::Close;
        error = errno;
        ok = false;
    }
    if (!ok) why = QString("%1 failed: %2").arg(stepName(step), errorText(error));
    return ok;
}

// A link in the place of the file is replaced itself; one that leads out of
// the area (or nowhere, which cannot be judged) is a plant.
bool plantedLink(int folder, const QByteArray& name, const QString& path, QString& why) {
    struct stat st;
    // No entry, or an entry that is not a link: nothing is planted and the write goes on.
    if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
        return false;
    QString reason;
    // Opening the whole path through Paths::openInside shows where the link leads: success means
    // it stays inside, and the rename later replaces the link itself.
    const int target = Paths::openInside(path, O_PATH, &reason);
    if (target >= 0) {
        ::close(target);
        return false;
    }
    why = path + " is a link that leads outside its folder (" + reason + ")";
    return true;
}

int removeIn(int folder, int depth) {
    // fdopendir takes ownership of the descriptor it is given, so a copy is handed over and folder
    // stays open for fstatat, unlinkat and the caller, who closes it.
    const int copy = ::dup(folder);  // closedir closes it
    DIR* listing = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!listing) {
        if (copy >= 0) ::close(copy);
        // A folder that cannot be listed counts as nothing removed.
        return 0;
    }
    int removed = 0;
    while (dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        struct stat st;
        // Judged without following links, so neither the descent nor the unlink goes through one.
        if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // A folder found at depth kMaxDepth is not entered, which bounds the descriptors held; it
        // falls to the next test, which it fails, and is left alone.
        if (S_ISDIR(st.st_mode) && depth < kMaxDepth) {
            // O_NOFOLLOW makes the open fail if the entry became a link after fstatat; the entry
            // is then skipped.
            const int sub = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) continue;
            removed += removeIn(sub, depth + 1);
            ::close(sub);
        } else if (S_ISREG(st.st_mode) && st.st_nlink == 1 && isTemporaryName(name) &&
                   ::unlinkat(folder, name, 0) == 0) {
            // Removal needs all three: a plain file, a single link and a temporary file's name;
            // each removal is logged and counted.
            writeLogMsg(2, "removed " + QFile::decodeName(name) + ", left by a write cut short");
            ++removed;
        }
    }
    ::closedir(listing);
    return removed;
}

}  // namespace

// An empty function turns injection off.
void AtomicFile::setFaultInjector(FaultInjector f) {
    QMutexLocker lock(&injectorMutex);
    injector = std::move(f);
}

bool AtomicFile::write(const QString& mappedPath, const QByteArray& data) {
    QString why;
    const QFileInfo info(mappedPath);
    // Only the last path component, encoded for the *at calls on the folder descriptor.
    const QByteArray name = QFile::encodeName(info.fileName());
    const int folder = Paths::openFolderInside(info.absolutePath(), true, &why);
    if (folder < 0 || plantedLink(folder, name, mappedPath, why)) {
        if (folder >= 0) ::close(folder);
        writeLogMsg(1, "not saved: " + why);
        return false;
    }
    // Beside the file, so the rename stays on one file system; a new name,
    // made exclusively, never through a link.
    QByteArray temp;
    int fd = -1;
    // Up to eight random names: EEXIST means the name is taken and another is drawn; any other
    // error ends the loop with fd at -1 and errno kept for the message.
    for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
        temp = temporaryName(name);
        fd = ::openat(folder, temp.constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    bool ok = fd >= 0;
    if (!ok) why = QString("cannot make a temporary file: %1").arg(errorText(errno));
    if (ok) {
        ::fchmod(fd, 0644);
        ok = writeAll(mappedPath, data, fd, why);
    }
    // Both names are in one folder descriptor, so the rename replaces the target in a single step;
    // a link in its place is replaced, not followed.
    if (ok && ::renameat(folder, temp.constData(), folder, name.constData()) != 0) {
        why = QString("rename failed: %1").arg(errorText(errno));
        ok = false;
    }
    if (!ok) {
        // fd at 0 or above means the temporary file exists; writeAll has already closed fd in
        // every case, so only the name is removed.
        if (fd >= 0) ::unlinkat(folder, temp.constData(), 0);
        ::close(folder);
        writeLogMsg(1, QString("cannot save %1 (%2), the old file stays").arg(mappedPath, why));
        return false;
    }
    // The rename itself is on the disk only once its folder is.
    ::fsync(folder);
    ::close(folder);
    return true;
}

bool AtomicFile::read(const QString& mappedPath, QByteArray& out, qint64 maxBytes) {
    QString reason;
    // O_NONBLOCK keeps the open of a FIFO with no writer from hanging.
    const int fd = Paths::openInside(mappedPath, O_RDONLY | O_NONBLOCK, &reason);
    if (fd < 0) {
        // A missing file or folder is a plain false with no log line; other refusals are logged
        // with the reason openInside gives.
        if (errno == ENOENT || errno == ENOTDIR) return false;
        writeLogMsg(1, "not read: " + reason);
        return false;
    }
    std::string content, why;
    const size_t limit = maxBytes > 0 ? static_cast<size_t>(maxBytes) : 0;
    // Reads at most the limit; a maxBytes of zero or less is passed as 0.
    const FileRead result = readRegularFd(fd, content, limit, &why);
    ::close(fd);
    switch (result) {
        case FileRead::Ok:
            out = QByteArray::fromStdString(content);
            return true;
        // Silent, like the ENOENT case above.
        case FileRead::Missing:
            return false;
        case FileRead::NotRegular:
            writeLogMsg(1, mappedPath + " is not a regular file: not read");
            return false;
        case FileRead::Failed:
            writeLogMsg(1,
                        QString("cannot read %1: %2").arg(mappedPath, QString::fromStdString(why)));
            return false;
    }
    return false;
}

bool AtomicFile::remove(const QString& mappedPath) {
    const QFileInfo info(mappedPath);
    QString why;
    const int folder = Paths::openFolderInside(info.absolutePath(), false, &why);
    // A folder that does not exist means the file is gone too; any other refusal gives false.
    if (folder < 0) return errno == ENOENT;
    // unlinkat without AT_REMOVEDIR removes a file or a link itself; ENOENT counts as success.
    const bool gone = ::unlinkat(folder, QFile::encodeName(info.fileName()).constData(), 0) == 0 ||
                      errno == ENOENT;
    ::close(folder);
    return gone;
}

bool AtomicFile::rename(const QString& mappedFrom, const QString& mappedTo) {
    const QFileInfo from(mappedFrom), to(mappedTo);
    // Names in different folders are refused without a log line; renameat replaces mappedTo if it
    // exists.
    if (from.absolutePath() != to.absolutePath()) return false;
    const int folder = Paths::openFolderInside(from.absolutePath(), false);
    if (folder < 0) return false;
    const bool ok = ::renameat(folder, QFile::encodeName(from.fileName()).constData(), folder,
                               QFile::encodeName(to.fileName()).constData()) == 0;
    ::close(folder);
    return ok;
}

int AtomicFile::removeLeftovers(const QString& mappedFolder) {
    const int folder = Paths::openFolderInside(mappedFolder, false);
    if (folder < 0) return 0;
    // Starts at depth 1, so the folder itself and up to 15 levels below it are swept.
    const int removed = removeIn(folder, 1);
    ::close(folder);
    return removed;
}
