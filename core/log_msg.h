#pragma once
#include <QString>

// Appends one line to the event log "/data/tarvosk/log/jtcEnglneLog". Once
// the file reaches 10 MiB it is renamed to "jtcEnglneLog.1" (replacing the
// one before) and the next line starts a new file. A line said again within
// 10 s is counted rather than written to the file; the count follows as the
// line with " (repeated N times)". The echo on standard output (as the debug
// switch asks) shows every line. Callable from any thread.
void writeLogMsg(int level, const QString& text);

constexpr const char* kEventLogPath = "/data/tarvosk/log/jtcEnglneLog";
constexpr const char* kEventLogPreviousPath = "/data/tarvosk/log/jtcEnglneLog.1";
constexpr qint64 kEventLogLimit = 0xA00000;
