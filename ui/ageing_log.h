#pragma once
#include <QDateTime>
#include <QStringList>
#include <cstdint>

// The ageing log: a sample of the sending card's video-link registers every
// 180 s, kept in memory (factoryage_log) for a week of samples, and how far
// the link's error counter moved between samples.
namespace AgeingLog {
constexpr int kMaxLines = 3360;  // seven days at one line per 180 s

// How often the counter (register 43) advanced by d between two samples.
struct Counters {
    int diff3 = 0;     // d < 3
    int diff5 = 0;     // 3-4
    int diff10 = 0;    // 5-9
    int diff20 = 0;    // 10-19
    int diffmore = 0;  // 20 and more
    bool operator==(const Counters& o) const {
        return diff3 == o.diff3 && diff5 == o.diff5 && diff10 == o.diff10 && diff20 == o.diff20 &&
               diffmore == o.diffmore;
    }
};

// Status bits of register 40 shown by the page, bit n for entry n.
constexpr const char* kStatusNames[5] = {"DDR0", "DDR1", "DE", "1HS", "1VS"};

// Appends "MM-dd hh:mm" and registers 42, 40 (hexadecimal) and 43 (the
// counter, decimal); the oldest line goes when the log is full.
void addSample(uint8_t reg40, uint8_t reg42, uint8_t reg43, const QDateTime& when);
Counters counters();
// Register 40 of the last sample (0 while the log is empty).
uint8_t lastStatus();
void clear();
}  // namespace AgeingLog
