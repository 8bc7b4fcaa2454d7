/*
 * Bridges the board clock and the sending-card manager. IT8563WE_Get copies the hal clock's fields
 * into a TimeRealType. BoardTime turns the seven BCD date bytes into a shell command that sets the
 * system date and the hardware clock. setDate runs that command only after dateCommand has
 * accepted every byte, and then asks the manager to mark its run-time record.
 */
#include "ledout/board_time.h"

#include <QDate>

#include "core/log_msg.h"
#include "core/utils.h"
#include "hal/board.h"
#include "ledout/led_services.h"

int IT8563WE_Get(TimeRealType* time) {
    // The clock is safe to read from any thread; no lock shared with the
    // shell is held, so a long shell command never stalls a reader.
    const hal::ClockTime now = hal::board().clock().now();
    time->year = static_cast<uint16_t>(now.year);
    time->month = static_cast<uint8_t>(now.month);
    time->day = static_cast<uint8_t>(now.day);
    time->hour = static_cast<uint8_t>(now.hour);
    time->minute = static_cast<uint8_t>(now.minute);
    time->second = static_cast<uint8_t>(now.second);
    time->week = 0;
    return 0;
}

namespace BoardTime {

bool fromBcd(uint8_t bcd, int* value) {
    // Example: 0x59 splits into 5 and 9, giving 59; 0x5A fails because its low nibble is 10.
    const int high = bcd >> 4;
    const int low = bcd & 0x0F;
    if (high > 9 || low > 9) return false;
    *value = 10 * high + low;
    return true;
}

QString dateCommand(const uint8_t* bcd, QString* why) {
    static const char* const names[kDateBytes] = {"year", "century", "month", "day",
                                                  "hour", "minute",  "second"};
    int f[kDateBytes];
    for (int i = 0; i < kDateBytes; ++i) {
        if (fromBcd(bcd[i], &f[i])) continue;
        if (why)
            *why = QString("the %1 byte 0x%2 is not two decimal digits")
                       .arg(names[i])
                       .arg(bcd[i], 2, 16, QChar('0'));
        return QString();
    }
    // Byte 0 is the year within the century and byte 1 the century, so 0x24 and 0x20 give 24 + 100
    // * 20 = 2024.
    const int year = f[0] + 100 * f[1];
    // BCD allows values up to 99, so hour, minute and second are range-checked here;
    // QDate::isValid rejects days such as February 30.
    if (!QDate::isValid(year, f[2], f[3]) || f[4] > 23 || f[5] > 59 || f[6] > 59) {
        if (why)
            *why = QString("%1-%2-%3 %4:%5:%6 is no date and time")
                       .arg(year)
                       .arg(f[2])
                       .arg(f[3])
                       .arg(f[4])
                       .arg(f[5])
                       .arg(f[6]);
        return QString();
    }
    // Fields are not zero-padded, so a one-digit month or hour stays one digit.
    const QString date = QString("%1-%2-%3").arg(year).arg(f[2]).arg(f[3]);
    const QString time = QString("%1:%2:%3").arg(f[4]).arg(f[5]).arg(f[6]);
    // Only digits, '-' and ':' reach the command line.
    return "date \"" + date + " " + time + "\";hwclock -wu";
}

bool setDate(const uint8_t* bcd) {
    QString why;
    const QString command = dateCommand(bcd, &why);
    if (command.isEmpty()) {
        writeLogMsg(2, "date refused: " + why);
        return false;
    }
    // The record timing request follows the clock change, so the manager marks the record against
    // the new time.
    Utils::system_mutex(command);
    led_services::instance().requestRecordTiming();
    return true;
}

}  // namespace BoardTime
