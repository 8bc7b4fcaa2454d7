#include "core/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

namespace {
QMutex rootMutex;
QString rootDir = "/";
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
