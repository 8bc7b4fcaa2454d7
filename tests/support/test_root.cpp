/*
 * TestRoot points Paths at a fresh temporary folder and installs a SimBoard built from the
 * built-in configuration, with its state under "<root>/sim". The destructor removes the board
 * before resetting the root to "/".
 */
#include "tests/support/test_root.h"

#include <QFile>

#include "core/paths.h"

TestRoot::TestRoot() {
    Paths::setRoot(dir_.path());
    auto board = std::make_unique<hal::sim::SimBoard>(hal::sim::BoardConfig::builtIn(),
                                                      (dir_.path() + "/sim").toStdString(),
                                                      dir_.path().toStdString());
    // The raw pointer stays valid until the destructor's setBoard(nullptr).
    board_ = board.get();
    hal::setBoard(std::move(board));
}

TestRoot::~TestRoot() {
    hal::setBoard(nullptr);
    Paths::setRoot("/");
}

QString TestRoot::path(const QString& absolute) const { return dir_.path() + absolute; }

bool TestRoot::writeFile(const QString& absolute, const QByteArray& data) {
    QString p = path(absolute);
    Paths::ensureParent(p);
    QFile f(p);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray TestRoot::readFile(const QString& absolute) const {
    QFile f(path(absolute));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
