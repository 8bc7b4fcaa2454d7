#pragma once
#include <QString>
#include <cstdint>

// The current date and time as the sending-card manager keeps it.
struct TimeRealType {
    uint8_t second = 0;
    uint8_t minute = 0;
    uint8_t hour = 0;
    uint8_t day = 1;
    uint8_t week = 0;  // not filled
    uint8_t month = 1;
    uint16_t year = 2000;
};

// Reads the board's clock into `time`; returns 0.
int IT8563WE_Get(TimeRealType* time);

namespace BoardTime {

// Seven BCD bytes as the PC tool sends a date: year within the century,
// century, month, day, hour, minute, second.
constexpr int kDateBytes = 7;

// Two decimal digits, high nibble first; false when a nibble is above 9.
bool fromBcd(uint8_t bcd, int* value);
// The shell command that sets the system date and copies it into the
// hardware clock: date "2024-5-7 9:30:0";hwclock -wu. Empty, with the reason
// in `why`, when a byte is no BCD or the date does not exist.
QString dateCommand(const uint8_t* bcd, QString* why = nullptr);
// Runs that command through the board's shell runner and asks the manager
// thread to mark the run-time record. false (with a log line, nothing run)
// for a date that dateCommand refuses.
bool setDate(const uint8_t* bcd);

}  // namespace BoardTime
