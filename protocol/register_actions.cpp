/*
 * Runs the action tied to a local register after a write has merged its value. Registers 4 and 5
 * have no action but succeed. Registers 9 and 10 start or end the update indication from their new
 * value. Registers 11, 14 and 16 pass the write mask to their handlers, and 17 bit 0 asks the
 * video source to recheck. Any other register is refused.
 */
#include "core/kelrampara.h"
#include "core/update_indication.h"
#include "protocol/frame_fields.h"
#include "protocol/message_deal.h"
#include "video/tarvosource.h"

uint8_t message_deal::reg_cmd_run(int reg, uint8_t mask) {
    const KelRamPara* regs = KelRamPara::pInstance();
    switch (reg) {
        case 4:
        case 5:
            return FrameField::kDone;
        case 9:
            // Reads the already merged value: 16 starts the indication, 15 ends it.
            if (regs->localReg(9) > 15)
                UpdateIndication::start();
            else
                UpdateIndication::end();
            return FrameField::kDone;
        case 10:
            if (regs->localReg(10) & 0x7F)
                UpdateIndication::start();
            else
                UpdateIndication::end();
            return FrameField::kDone;
        case 11:
            REG_mcu_flag(mask);
            return FrameField::kDone;
        case 14:
            RegUpdate0E(mask);
            return FrameField::kDone;
        case 16:
            RegUpdate10(mask);
            return FrameField::kDone;
        case 17:
            if (mask & 0x01) tarvosource::pInstance()->recheck_sources = 1;
            return FrameField::kDone;
        default:
            return FrameField::kRefused;
    }
}
