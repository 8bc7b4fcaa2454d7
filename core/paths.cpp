#include "core/paths.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <climits>
#include <cstdlib>

namespace {
QMutex rootMutex;
QString rootDir = "/";

// realpath(3): every link followed; empty when the path does not exist.
QString resolved(const QString& path) {
    char buffer[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), buffer)) return {};
    return QFile::decodeName(buffer);
}

bool exists(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool isLink(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The folder `mappedPath` belongs in, links followed.
QString areaOf(const QString& mappedPath) {
    const QString data = Paths::map("/data");
    const QString cleaned = QDir::cleanPath(mappedPath);
    QString area = cleaned == data || cleaned.startsWith(data + '/') ? data : Paths::root();
    QDir().mkpath(area);
    return resolved(area);
}

bool within(const QString& path, const QString& area) {
    return !path.isEmpty() && !area.isEmpty() &&
           (path == area || area == "/" || path.startsWith(area + '/'));
}

bool refuse(QString* why, const QString& text) {
    if (why) *why = text;
    return false;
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

bool Paths::resolvesInside(const QString& mappedPath, QString* why) {
    const QString area = areaOf(mappedPath);
    const QString real = resolved(mappedPath);
    if (real.isEmpty()) return refuse(why, mappedPath + " does not exist");
    if (!within(real, area)) return refuse(why, mappedPath + " leads outside " + area);
    return true;
}

bool Paths::prepareWrite(const QString& mappedPath, QString* why) {
    const QString area = areaOf(mappedPath);
    const QString parent = QFileInfo(mappedPath).absolutePath();
    // The deepest folder that exists decides where the missing ones would go.
    QString existing = parent;
    while (!exists(existing) && existing != QFileInfo(existing).absolutePath())
        existing = QFileInfo(existing).absolutePath();
    if (!within(resolved(existing), area)) return refuse(why, existing + " leads outside " + area);
    if (!QDir().mkpath(parent) || !within(resolved(parent), area))
        return refuse(why, "cannot make the folder " + parent + " inside " + area);
    // Replacing a link replaces the link itself, but one that points out is
    // a plant: refuse it (and one that leads nowhere, which cannot be judged).
    if (isLink(mappedPath) && !within(resolved(mappedPath), area))
        return refuse(why, mappedPath + " is a link leading outside " + area);
    return true;
}
