#pragma once
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <vector>

// Keeps one message said over and over (a flood of connections, a device
// that keeps failing) from filling the event log and rotating its history
// away. A line already written within the last window is counted instead of
// written; once its window is over, the count is written as the line with
// " (repeated N times)" and the line may be written again. Pure logic: the
// caller gives the time and writes what comes out.
class LogRepeats {
public:
    struct Line {
        int level;
        QByteArray text;
        uint32_t repeats;  // 0: the line itself; else how often it was held back
    };

    explicit LogRepeats(uint32_t windowTicks = kWindowTicks, size_t remembered = kRemembered);

    // What to write now, in order, for `text` said at `level` at tick `now`:
    // the counts of windows that are over, then the line unless it repeats one.
    void say(int level, const QByteArray& text, uint32_t now, std::vector<Line>& out);
    // Forgets every line and its count (another log file begins).
    void clear() { seen_.clear(); }

    static constexpr uint32_t kWindowTicks = 1000;  // 10 s
    static constexpr size_t kRemembered = 16;       // different lines watched at once

private:
    struct Seen {
        int level;
        QByteArray text;
        uint32_t since;  // tick its window began
        uint32_t repeats;
    };
    void flush(const Seen& s, std::vector<Line>& out);

    uint32_t window_;
    size_t remembered_;
    std::vector<Seen> seen_;  // oldest window first
};
