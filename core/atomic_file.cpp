#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/regular_file.h"
#include "core/log_msg.h"
#include "core/paths.h"

namespace {
QMutex injectorMutex;
AtomicFile::FaultInjector injector;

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
    return "?";
}

// Runs one step; a step that fails (or is made to fail) leaves its errno.
template <class Action>
bool runStep(const QString& path, AtomicFile::Step step, Action action) {
    if (int e = injectedError(path, step)) {
        errno = e;
        return false;
    }
    errno = 0;
    if (action()) return true;
    if (errno == 0) errno = EIO;
    return false;
}

// Writes through stdio, whose buffer is emptied by the flush: a full disk
// often shows only there (or only at the sync or close on some file systems).
bool writeAll(const QString& path, const QByteArray& data, int fd, QString& why) {
    FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        why = QString("cannot open a stream: %1").arg(std::strerror(errno));
        ::close(fd);
        return false;
    }
    using AtomicFile::Step;
    const size_t size = static_cast<size_t>(data.size());
    Step step = Step::Write;
    bool ok;
    if (int e = injectedError(path, Step::Write)) {
        std::fwrite(data.constData(), 1, size / 2, f);  // as far as it got
        errno = e;
        ok = false;
    } else {
        errno = 0;
        ok = std::fwrite(data.constData(), 1, size, f) == size;
        if (!ok && errno == 0) errno = EIO;
    }
    if (ok) ok = runStep(path, step = Step::Flush, [&] { return std::fflush(f) == 0; });
    if (ok) ok = runStep(path, step = Step::Sync, [&] { return ::fsync(fd) == 0; });
    int error = errno;
    // Closed in any case; a close that fails fails the write.
    const bool closed = runStep(path, Step::Close, [&] { return std::fclose(f) == 0; });
    if (ok && !closed) {
        step = Step::Close;
        error = errno;
        ok = false;
    }
    if (!ok) why = QString("%1 failed: %2").arg(stepName(step), std::strerror(error));
    return ok;
}
}  // namespace

void AtomicFile::setFaultInjector(FaultInjector f) {
    QMutexLocker lock(&injectorMutex);
    injector = std::move(f);
}

bool AtomicFile::write(const QString& mappedPath, const QByteArray& data) {
    QString why;
    if (!Paths::prepareWrite(mappedPath, &why)) {
        writeLogMsg(1, "not saved: " + why);
        return false;
    }
    // Beside the file, so the rename stays on one file system; a new name
    // (mkstemps creates it exclusively, never through a link).
    QByteArray temp = QFile::encodeName(mappedPath) + ".XXXXXX.tmp";
    int fd = ::mkstemps(temp.data(), 4);
    bool ok = fd >= 0;
    if (!ok) why = QString("cannot make a temporary file: %1").arg(std::strerror(errno));
    if (ok) {
        ::fchmod(fd, 0644);
        ok = writeAll(mappedPath, data, fd, why);
    }
    if (ok && ::rename(temp.constData(), QFile::encodeName(mappedPath).constData()) != 0) {
        why = QString("rename failed: %1").arg(std::strerror(errno));
        ok = false;
    }
    if (!ok) {
        if (fd >= 0) ::unlink(temp.constData());
        writeLogMsg(1, QString("cannot save %1 (%2), the old file stays").arg(mappedPath, why));
        return false;
    }
    // The rename itself is on the disk only once its folder is.
    int dir = ::open(QFile::encodeName(QFileInfo(mappedPath).absolutePath()).constData(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool AtomicFile::read(const QString& mappedPath, QByteArray& out, qint64 maxBytes) {
    std::string content, why;
    const size_t limit = maxBytes > 0 ? static_cast<size_t>(maxBytes) : 0;
    switch (readRegularFile(QFile::encodeName(mappedPath).toStdString(), content, limit, &why)) {
        case FileRead::Ok:
            out = QByteArray::fromStdString(content);
            return true;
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
