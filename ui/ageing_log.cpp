/*
 * Keeps the factory ageing log. Each sample adds a line with the time, reg42 and reg40 in hex and
 * reg43 in decimal, trimmed to kMaxLines, and sorts the reg43 counter's step since the last sample
 * into one of five counters. The first sample after clear only records the counter.
 */
#include "ui/ageing_log.h"

#include "core/global.h"

namespace AgeingLog {
namespace {
// The GUI thread samples and shows: no lock.
Counters g_counters;
int g_lastCounter = -1;
uint8_t g_lastStatus = 0;

QString hex2(uint8_t v) { return QString("%1").arg(v, 2, 16, QChar('0')).toUpper(); }
}  // namespace

void addSample(uint8_t reg40, uint8_t reg42, uint8_t reg43, const QDateTime& when) {
    factoryage_log << QString("%1  %2  %3  %4")
                          .arg(when.toString("MM-dd hh:mm"), hex2(reg42), hex2(reg40))
                          .arg(reg43);
    while (factoryage_log.size() > kMaxLines) factoryage_log.removeFirst();
    g_lastStatus = reg40;
    if (g_lastCounter >= 0) {
        // The counter wraps at 256.
        const int d = (reg43 - g_lastCounter) & 0xFF;
        if (d > 0) {
            if (d < 3)
                ++g_counters.diff3;
            else if (d < 5)
                ++g_counters.diff5;
            else if (d < 10)
                ++g_counters.diff10;
            else if (d < 20)
                ++g_counters.diff20;
            else
                ++g_counters.diffmore;
        }
    }
    g_lastCounter = reg43;
}

Counters counters() { return g_counters; }

uint8_t lastStatus() { return g_lastStatus; }

void clear() {
    factoryage_log.clear();
    g_counters = Counters{};
    g_lastCounter = -1;
    g_lastStatus = 0;
}
}  // namespace AgeingLog
