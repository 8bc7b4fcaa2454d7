/*
 * Answers three card commands in place in the frame body: the version block, a unit's serial-flash
 * UID and the start of an FPGA update. Frames marked local get fixed values or a plain status and
 * never reach the FPGA.
 */
#include <algorithm>

#include "core/global.h"
#include "ledout/fpga_manage.h"
#include "protocol/frame_fields.h"
#include "protocol/message_deal.h"

using namespace FrameField;

// Fills 13 bytes from the payload start, either a fixed local set or one built from the unit's
// register shadow and firmware_state, then adds the tick count divided by 20 at byte 13, for a
// 17-byte answer.
int message_deal::get_card_version(uint8_t* body, size_t) {
    uint8_t* a = body + kPayload;
    if (isLocal(body)) {
        const uint8_t local[13] = {0, g_update_status, 8, 0x52, 0x8D, 11, 0, 0x28, 7, 0x24, 2, 0,
                                   0};
        std::copy(local, local + 13, a);
    } else {
        fpga_manage* fpga = fpga_manage::pInstance();
        const auto* regs = fpga->MCU_REG_func[unit(body)];
        uint8_t state = fpga->firmware_state;
        const uint8_t card[13] = {0,        regs[21], 0,        0x3C, 11, 11,   regs[28],
                                  regs[29], regs[30], regs[31], 0,    0,  state};
        std::copy(card, card + 13, a);
    }
    put32(a + 13, G_timeTicks / 20);
    return 17;
}

int message_deal::get_card_uid(uint8_t* body, size_t) {
    if (isLocal(body)) return status(body, kRefused);
    // The chip select is the unit index plus 2; the UID lands from byte 11 and the answer is 9
    // bytes.
    int chipSelect = unit(body) + 2;
    fpga_manage::pInstance()->drv()->FPGA_SPI_FLASH_SSTF016B_RD_UID(chipSelect, body + 11);
    body[10] = kDone;
    return 9;
}

int message_deal::start_update(uint8_t* body, size_t length) {
    if (isLocal(body)) return status(body, kDone);
    size_t payload = length - kPayload;
    // Only an empty payload, or a one-byte payload with bit 1 set, is accepted; anything else is
    // refused before the flash is touched.
    bool reload = payload == 0 || (payload == 1 && (body[10] & 0x02));
    if (!reload) return status(body, kRefused);
    constexpr uint32_t kUpdateHeader = 0x301001;
    constexpr int kHeaderBank = 10;
    int u = unit(body);
    fpga_manage* fpga = fpga_manage::pInstance();
    uint8_t header[256];
    // A failed read of the 256-byte header refuses the request before anything is written to the
    // unit's RAM or registers.
    if (!fpga->drv()->FPGA_SPI_FLASH_VBYONE_READ(fpga_drv::kFlashA, kUpdateHeader, sizeof header,
                                                 header))
        return status(body, kRefused);
    fpga_manage::write_fpga_ram(header, 0, sizeof header, kHeaderBank, u);
    fpga->write_to_register(23, 0x40, 0x40, u);
    // Marked only now: the manager must not restart the bring-up while the
    // old logic still answers.
    fpga->fpga_reload |= static_cast<uint8_t>(1u << u);
    fpga->wake();
    debugPrint("\n update ok! sel_fpga : %d valid : %d,len = %#x\n", u, 1,
               static_cast<unsigned>(payload));
    return status(body, kDone);
}
