/*
 * Register read and write commands. Writes for another unit go to the FPGA manager. Local writes
 * to 160-164 land in local registers 32-36 with their own actions. Other local writes are merged
 * and handed to reg_cmd_run. Remote reads fetch the register first, then answer from the manager's
 * copy.
 */
#include "core/global.h"
#include "core/kelrampara.h"
#include "core/scaler_request.h"
#include "core/timed_duties.h"
#include "ledout/fpga_manage.h"
#include "protocol/frame_fields.h"
#include "protocol/message_deal.h"
#include "video/c331_manage.h"

using namespace FrameField;

namespace {

// Register numbers 0 to 169 are served. Writes above are refused, and reads above answer 1.
constexpr int kRegisterLimit = 170;

// Register 161, bits 2-5: test pattern of window 0 (off, pattern 0, 8, 9).
void window0TestPattern(uint8_t command) {
    const ImageMap::WindowRecord w0 = ImageMap::window(0);
    int pattern;
    // The lowest set bit wins: 0x04 switches the pattern off even with other bits set, and 0x18
    // selects pattern 0.
    if (command & 0x04) {
        pattern = -1;
    } else if (command & 0x08) {
        pattern = 0;
    } else if (command & 0x10) {
        pattern = 8;
    } else if (command & 0x20) {
        pattern = 9;
    } else {
        return;
    }
    const bool changed = KelRamPara::pInstance()->edit([&](ParamImage& image) {
        uint32_t p = image.get(w0.flags);
        uint32_t q = image.get(w0.dbdMode);
        if (pattern < 0) {
            p &= ~ImageMap::kFlagPatternOn;
        } else {
            q = static_cast<uint32_t>(pattern);
            p |= ImageMap::kFlagPatternOn;
        }
        // When flags and mode already hold the request, nothing is written and false is returned,
        // so the scaler is not asked to reload.
        if (p == image.get(w0.flags) && q == image.get(w0.dbdMode)) return false;
        image.set(w0.flags, p);
        image.set(w0.dbdMode, q);
        return true;
    });
    if (changed) ScalerRequest::raise(1);
}

uint8_t writeLocalRegister(int reg, uint8_t mask, uint8_t value) {
    KelRamPara* regs = KelRamPara::pInstance();
    // Example: value 0x3C with mask 0x0F gives 0x0C.
    uint8_t masked = value & mask;
    switch (reg) {
        case 12:
        case 13:
            return kDone;
        case 160:
            regs->setLocalReg(32, masked);
            return kDone;
        case 161:
            if (masked & 0x01) TimedDuties::requestReboot();
            if (masked & 0x02) c331_manage::pInstance()->request_state_print();
            window0TestPattern(masked);
            return kDone;
        case 162:
            regs->setLocalReg(34, masked);
            ScalerRequest::raise(1);
            return kDone;
        case 163:
            // Stores value + 1 with the mask ignored, so 0xFF wraps to 0.
            regs->setLocalReg(35, static_cast<uint8_t>(value + 1));
            ScalerRequest::raise(1);
            return kDone;
        case 164:
            regs->setLocalReg(36, masked);
            ScalerRequest::raise(1);
            return kDone;
        default:
            // Merged before the action runs, so reg_cmd_run sees the new value. A register without
            // an action is still merged, but the write is answered refused.
            regs->mergeLocalReg(reg, mask, value);
            return message_deal::reg_cmd_run(reg, mask);
    }
}

}  // namespace

int message_deal::write_register(uint8_t* body, size_t length) {
    // Needs the register at byte 10, the mask at 11 and the value at 13.
    if (!holds(length, 14)) return status(body, kRefused);
    int reg = body[10];
    uint8_t mask = body[11];
    uint8_t value = body[13];
    if (reg >= kRegisterLimit) return status(body, kRefused);
    if (!isLocal(body)) {
        fpga_manage::pInstance()->write_to_register(reg, mask, value, unit(body));
        // Answered done whatever the card does with the write.
        return status(body, kDone);
    }
    return status(body, writeLocalRegister(reg, mask, value));
}

int message_deal::read_register(uint8_t* body, size_t length) {
    if (!holds(length, 11)) return status(body, kRefused);
    int reg = body[10];
    uint8_t value = 0;
    if (reg >= kRegisterLimit) {
        value = 1;
    } else if (!isLocal(body)) {
        fpga_manage* fpga = fpga_manage::pInstance();
        fpga->read_from_register(reg, unit(body));
        // read_from_register refreshes the manager's copy, then the value is taken from it.
        value = fpga->MCU_REG_func[unit(body)][reg];
    } else if (reg == 4 || reg == 6) {
        // These two echo the request's second byte.
        if (!holds(length, 12)) return status(body, kRefused);
        value = body[11];
    }
    // Every read that gets this far is answered done, including one out of range, which gives 1.
    body[10] = kDone;
    body[11] = value;
    return 2;
}
