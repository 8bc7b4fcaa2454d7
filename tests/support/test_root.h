#pragma once
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "hal/sim/sim_board.h"

// A fresh root folder with the simulated board installed for the process:
// every test that touches files or devices starts from an empty device.
class TestRoot {
public:
    TestRoot();
    ~TestRoot();
    QString path(const QString& absolute) const;  // "/data/x" under this root
    hal::sim::SimBoard& board() { return *board_; }
    bool writeFile(const QString& absolute, const QByteArray& data);
    QByteArray readFile(const QString& absolute) const;

private:
    QTemporaryDir dir_;
    hal::sim::SimBoard* board_;
};
