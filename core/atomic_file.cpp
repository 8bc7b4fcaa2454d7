#include "core/atomic_file.h"

#include <QFile>
#include <QMutex>
#include <QSaveFile>

#include "core/paths.h"

namespace {
QMutex injectorMutex;
AtomicFile::FaultInjector injector;

bool shouldFail(const QString& path) {
    QMutexLocker lock(&injectorMutex);
    return injector && injector(path);
}
}  // namespace

void AtomicFile::setFaultInjector(FaultInjector f) {
    QMutexLocker lock(&injectorMutex);
    injector = std::move(f);
}

bool AtomicFile::write(const QString& mappedPath, const QByteArray& data) {
    Paths::ensureParent(mappedPath);
    QSaveFile f(mappedPath);
    if (!f.open(QIODevice::WriteOnly)) return false;
    if (shouldFail(mappedPath)) {
        f.write(data.left(data.size() / 2));
        f.cancelWriting();
        f.commit();
        return false;
    }
    if (f.write(data) != data.size()) {
        f.cancelWriting();
        f.commit();
        return false;
    }
    return f.commit();
}

bool AtomicFile::read(const QString& mappedPath, QByteArray& out, qint64 maxBytes) {
    QFile f(mappedPath);
    if (!f.open(QIODevice::ReadOnly)) return false;
    out = f.read(maxBytes);
    return true;
}
