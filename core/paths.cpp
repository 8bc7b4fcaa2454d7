/*
 * Maps absolute paths under a settable root and opens folders and files so that they cannot lead
 * out of their area: the mapped data area, the mapped stick area, or else the root. walk opens the
 * area, then each folder below it with openat, and checks through /proc/self/fd where each opened
 * folder really lies. openInside opens the final name from that folder and checks the file in the
 * same way, against the area or a narrower keepIn folder.
 */
#include "core/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {
// Path mapping reads the root from any thread, so it is only read and set under this mutex.
QMutex rootMutex;
QString rootDir = "/";

constexpr const char* kDataArea = "/data";
constexpr const char* kStickArea = "/mnt/usb1";

bool under(const QString& path, const QString& folder) {
    // Matches whole path components: /data/x is under /data but /database is not, and a folder of
    // / takes any nonempty path.
    return !path.isEmpty() && (folder == "/" || path == folder || path.startsWith(folder + '/'));
}

// Where an open descriptor lies, every link resolved, as the kernel keeps it.
QString whereIs(int fd) {
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link, target, sizeof target);
    // A failed read, an empty link or one that may have been cut short gives an empty path, which
    // under never accepts.
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof target)) return {};
    return QFile::decodeName(QByteArray(target, static_cast<int>(n)));
}

int refuse(QString* why, int error, const QString& text) {
    if (why) *why = text;
    errno = error;
    return -1;
}

// With root /x, the path /x/data/log lies in area /x/data; a path in neither mapped area falls to
// the root.
QString areaOf(const QString& cleaned) {
    for (const char* area : {kDataArea, kStickArea}) {
        const QString mapped = Paths::map(area);
        if (under(cleaned, mapped)) return mapped;
    }
    return Paths::root();
}

// Opens `cleaned` (a folder) from its area down, one folder at a time, each
// judged by where it really lies; `real` gets where the area itself lies.
int walk(const QString& cleaned, bool make, QString& real, QString* why) {
    if (!QDir::isAbsolutePath(cleaned)) return refuse(why, EINVAL, cleaned + " is no full path");
    const QString area = areaOf(cleaned);
    if (!under(cleaned, area)) return refuse(why, EACCES, cleaned + " lies outside " + area);
    // Only the area itself is made with mkpath; the folders below it are made one at a time
    // through the open descriptor.
    if (make) QDir().mkpath(area);
    int fd = ::open(QFile::encodeName(area).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return refuse(why, error, area + ": " + QString::fromLocal8Bit(std::strerror(error)));
    }
    real = whereIs(fd);
    const QStringList parts = cleaned.mid(area.size()).split('/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QByteArray name = QFile::encodeName(part);
        int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A missing folder is made and then opened; EEXIST covers another thread making it in the
        // meantime.
        if (next < 0 && errno == ENOENT && make &&
            (::mkdirat(fd, name.constData(), 0755) == 0 || errno == EEXIST))
            next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int error = errno;
        ::close(fd);
        if (next < 0)
            return refuse(why, error,
                          cleaned + ": " + QString::fromLocal8Bit(std::strerror(error)));
        fd = next;
        // A component that is a link leading elsewhere is caught here, because the kernel's
        // location of the opened folder lies outside the area's real location.
        if (!under(whereIs(fd), real)) {
            ::close(fd);
            return refuse(why, EACCES, cleaned + " leads outside " + area);
        }
    }
    return fd;
}

}  // namespace

void Paths::setRoot(const QString& root) {
    QMutexLocker lock(&rootMutex);
    rootDir = root.isEmpty() ? QString("/") : QDir::cleanPath(QDir(root).absolutePath());
}

QString Paths::root() {
    QMutexLocker lock(&rootMutex);
    return rootDir;
}

QString Paths::map(const QString& absolutePath) {
    if (!absolutePath.startsWith('/')) return absolutePath;
    QString r = root();
    if (r == "/") return absolutePath;
    return r + absolutePath;
}

bool Paths::ensureParent(const QString& mappedPath) {
    return QDir().mkpath(QFileInfo(mappedPath).absolutePath());
}

int Paths::openFolderInside(const QString& mappedFolder, bool make, QString* why) {
    QString real;
    return walk(QDir::cleanPath(mappedFolder), make, real, why);
}

int Paths::openInside(const QString& mappedPath, int flags, QString* why, const QString& keepIn) {
    const QString cleaned = QDir::cleanPath(mappedPath);
    const int slash = cleaned.lastIndexOf('/');
    const QByteArray name = QFile::encodeName(cleaned.mid(slash + 1));
    // A path with no slash, with an empty final name or ending in .. has no file to open.
    if (slash < 0 || name.isEmpty() || name == "..")
        return refuse(why, EINVAL, mappedPath + " names no file");
    const bool create = (flags & O_CREAT) != 0;
    QString real;
    // A file directly under / walks the folder /; folders are made only when the file may be
    // created.
    const int folder = walk(slash == 0 ? QString("/") : cleaned.left(slash), create, real, why);
    if (folder < 0) return -1;
    if (!keepIn.isEmpty()) {
        // The narrower folder is judged like any other, never trusted.
        QString ignored;
        const int narrow = walk(QDir::cleanPath(keepIn), false, ignored, why);
        real = narrow >= 0 ? whereIs(narrow) : QString();
        if (narrow >= 0) ::close(narrow);
        if (real.isEmpty()) {
            ::close(folder);
            return refuse(why, EACCES, keepIn + " cannot be opened");
        }
    }
    // O_CREAT and O_EXCL are stripped so that the first try never creates; creation happens below
    // with O_NOFOLLOW, so a new file is not made through a link.
    const int plain = (flags & ~(O_CREAT | O_EXCL)) | O_CLOEXEC | O_NOCTTY;
    int fd = ::openat(folder, name.constData(), plain);
    if (fd < 0 && errno == ENOENT && create) {
        fd = ::openat(folder, name.constData(), plain | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
        // Made meanwhile, or a link that leads nowhere: open what is there.
        if (fd < 0 && errno == EEXIST) fd = ::openat(folder, name.constData(), plain);
    }
    const int error = errno;
    ::close(folder);
    if (fd < 0)
        return refuse(why, error, cleaned + ": " + QString::fromLocal8Bit(std::strerror(error)));
    // The final name may itself be a link, so the real location of the opened file must still lie
    // under the area or under keepIn.
    if (!under(whereIs(fd), real)) {
        ::close(fd);
        return refuse(why, EACCES,
                      cleaned + " leads outside " + (keepIn.isEmpty() ? areaOf(cleaned) : keepIn));
    }
    return fd;
}
