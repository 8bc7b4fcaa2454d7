/*
 * Refreshes the extended RAM image with the board clock in BCD and the operating-time record just
 * before it is read.
 */
#include <cstring>

#include "ledout/board_time.h"
#include "ledout/clock_record_run.h"
#include "ledout/fpga_manage.h"
#include "protocol/message_deal.h"

namespace {
// Two BCD digits: 2024 % 100 = 24 gives 0x24, and the century 20 gives 0x20.
uint8_t bcd(int value) { return static_cast<uint8_t>(((value / 10) % 10) << 4 | (value % 10)); }
}  // namespace

void message_deal::Time_to_RAM() {
    uint8_t* ext = fpga_manage::MCU_RAM_EXTEND;
    TimeRealType now;
    IT8563WE_Get(&now);
    ext[16] = bcd(now.year % 100);
    ext[17] = bcd(now.year / 100);
    const int fields[5] = {now.month, now.day, now.hour, now.minute, now.second};
    // Month, day, hour, minute and second go to bytes 18-22.
    for (int i = 1; i <= 5; ++i) ext[17 + i] = bcd(fields[i - 1]);
    ext[23] = 0;  // the weekday comes as a name
    // Operating time for the PC tool.
    const ClockRecord r = clock_record_run::snapshot();
    auto put32 = [ext](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) ext[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // Bytes 76-79 hold minutes2 plus accumulated, 80-83 minutes and 84-86 the low 24 bits of
    // sequence, all little-endian.
    put32(76, r.minutes2 + r.accumulated);
    put32(80, r.minutes);
    for (int i = 0; i < 3; ++i) ext[84 + i] = static_cast<uint8_t>(r.sequence >> (8 * i));
    ext[87] = 0;
    std::memcpy(ext + 88, r.start, sizeof r.start);
    ext[95] = 0xFF;
    put32(96, r.minutes2);
}

void message_deal::FPGA_Ex_ram_update() {
    fpga_manage* f = fpga_manage::pInstance();
    // The lock is recursive because CardRam::read already holds images_mutex when it calls this.
    std::lock_guard<std::recursive_mutex> lock(f->images_mutex);
    fpga_manage::MCU_RAM_EXTEND[49] = 0x9F;
    fpga_manage::MCU_RAM_EXTEND[28] = f->MCU_REG_func[0][64];
    Time_to_RAM();
}
