#pragma once
#include <QString>

// Appends one line to the event log "/data/tarvosk/log/jtcEnglneLog"; the file
// is removed once it reaches 10 MiB, and the next line starts a new one.
void writeLogMsg(int level, const QString& text);

constexpr const char* kEventLogPath = "/data/tarvosk/log/jtcEnglneLog";
constexpr qint64 kEventLogLimit = 0xA00000;
