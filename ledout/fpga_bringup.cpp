/*
 * Brings each sending-card FPGA unit from reset to running video output, then watches its link
 * while it runs. A reset is asserted here and released later by check_fpga_rst. For unit 0 the
 * release also restarts the bring-up: shadow registers and step counters are cleared.
 * power_up_fpga_start then walks a tick-paced step machine that trains the video link and ends in
 * fpgainit, which loads the unit's parameter image from its flash. Only then does
 * power_up_check_fpga_status step through its link states to the running state that
 * get_fpga_status reports. A reset from any step sends the unit back through the whole chain.
 */
#include <QMutexLocker>
#include <cstdio>
#include <cstring>

#include "core/global.h"
#include "core/kelrampara.h"
#include "core/log_msg.h"
#include "core/scaler_request.h"
#include "core/utils.h"
#include "hal/chips/fpga_screen_regs.h"
#include "hal/soc_registers.h"
#include "ledout/fpga_manage.h"
#include "ledout/led_services.h"

namespace {
// check_fpga_rst releases a reset only once more than this many ticks have passed.
constexpr uint32_t kResetHoldTicks = 200;
// Minimum ticks between two bring-up steps of one unit.
constexpr uint32_t kPowerUpStepTicks = 31;
constexpr uint32_t kMeasureClockHz = 50000000;  // the frame measurement counts this clock
// fpga 0 maps to unit 0; every other value, negative ones included, maps to unit 1.
int unitIndex(int fpga) { return fpga == 0 ? 0 : 1; }
// A version outside 25..48 is taken as logic without a loaded configuration, and bring-up starts
// again at step 1.
bool versionOk(uint8_t v) { return v >= 25 && v <= 48; }
// Parameter RAM fields are little-endian: bytes {0x80, 0x07} give 1920.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
    return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
bool trace() { return g_debugSwitch == 0xFE; }
}  // namespace

// Asserts the reset line and marks it pending; the release happens on a later pass in
// check_fpga_rst. retries is zeroed here, so a caller that counts its own resets must keep the
// value around this call.
void fpga_manage::reset_fpga_rst(int fpga) {
    int u = unitIndex(fpga);
    using namespace hal::soc::pads;
    // line() runs ensureBoard first, so the pad window is valid before setLine writes through it;
    // the value read is not used.
    drv_->line(kFpga0Rst);  // attaches the bus if the board changed
    drv_->setLine(u ? kFpga1Rst : kFpga0Rst, kPadAsserted);
    // Held in reset the unit is not running: nothing may read its registers
    // (they read all ones) or send it work until the bring-up is done again.
    MCU_REG_func[u][kRegState] = 0;
    unit_[u].resetPending = true;
    unit_[u].resetTime = G_timeTicks;
    unit_[u].retries = 0;
    writeLogMsg(2, QString("sending card %1 reset").arg(fpga));
}

// Releases each unit whose reset has been held more than kResetHoldTicks, and clears its pending
// mark so the release happens once per reset.
void fpga_manage::check_fpga_rst() {
    for (int u = 0; u < kUnits; ++u) {
        UnitState& s = unit_[u];
        if (!s.resetPending || Utils::getTimeSpace(s.resetTime) <= kResetHoldTicks) continue;
        drv_->setLine(u ? hal::soc::pads::kFpga1Rst : hal::soc::pads::kFpga0Rst,
                      hal::soc::pads::kPadReleased);
        // Unit B only loads its new configuration: its bring-up is not driven.
        if (u == 0) restartBringUp(0);
        s.resetPending = false;
    }
}

// Puts a unit back at the start. With register 31 now 0, the next power_up_fpga_start finds no
// valid version, rereads it and begins at step 1. retries is left alone, so resets within one
// bring-up keep their count.
void fpga_manage::restartBringUp(int u) {
    forgetHardwareRegisters(u);
    MCU_REG_func[u][kRegState] = 0;
    link_check_step[u] = 0;
    power_up_step[u] = 0;
    unit_[u].errors = 0;
    g_change.bring_up_time = G_timeTicks.load();
}

void fpga_manage::followReload() {
    // exchange reads and clears the marks in one step, so a mark raised meanwhile waits for the
    // next pass instead of being lost. Bit 0 is unit 0, bit 1 unit 1.
    uint8_t marks = fpga_reload.exchange(0);
    if (marks & 1) {
        // The logic is loading its configuration again and answers nothing
        // meanwhile; the bring-up waits for its version, then loads it anew.
        firmware_state |= kFirmwareReloading;
        restartBringUp(0);
        writeLogMsg(2, "sending card 0 reloads its configuration");
    }
    if (marks & 2)
        writeLogMsg(2, "sending card 1 reloads its configuration; its bring-up is not driven");
    // The flag clears only when unit 0 has finished the whole bring-up and has no reset pending,
    // so it spans the full time without output.
    if ((firmware_state & kFirmwareReloading) && unitReady(0) && power_up_step[0] == kBringUpDone &&
        !unit_[0].resetPending) {
        firmware_state &= static_cast<uint8_t>(~kFirmwareReloading);
        writeLogMsg(3, QString("sending card 0 reloaded, version %1").arg(MCU_REG_func[0][31]));
    }
}

void fpga_manage::forgetHardwareRegisters(int u) {
    // The logic starts over: what the shadow held (or read while the chip was
    // held in reset) no longer stands. The software registers stay.
    pthread_mutex_lock(&shadow_mutex_);
    // Registers 0..63 and from 128 up are hardware shadows and are zeroed; 64..127 are kept. The
    // mutex keeps readers from seeing a half-cleared table.
    for (int r = 0; r < kRegCount; ++r)
        if (r < 64 || r >= 128) MCU_REG_func[u][r] = 0;
    pthread_mutex_unlock(&shadow_mutex_);
}

void fpga_manage::power_up_fpga_start(int check, int fpga) {
    int u = unitIndex(fpga);
    UnitState& s = unit_[u];
    auto* regs = MCU_REG_func[u];
    // With check 1, a unit that is running and done is left alone.
    if (check == 1 && regs[kRegState] == kStateRunning && power_up_step[u] == kBringUpDone) return;
    if (s.resetPending) return;  // held in reset: nothing answers
    if (Utils::getTimeSpace(s.stepTime) < kPowerUpStepTicks) return;
    s.stepTime = G_timeTicks;
    // Every call checks the version first. If it is invalid, registers 31, 30, 29, 28 and 7 are
    // read again and the machine restarts at 1, so a unit that loses its configuration
    // mid-sequence starts over.
    if (!versionOk(regs[31])) {
        for (int r : {31, 30, 29, 28, 7}) read_from_register(r, fpga);
        power_up_step[u] = 1;
        s.errors = 0;
        if (!versionOk(regs[31])) return;  // no configured logic yet: ask again next turn
    }
    switch (power_up_step[u]) {
        case 1:
            if (trace())
                std::printf(
                    "\n +++++++++++++++++++++FPGA[%d]_VBO_INIT_S1++++++++++++++++++++++++ !!!\n",
                    fpga);
            // Before its video link trains: a card just reset shows what it
            // showed before, not full brightness or a screen that was off.
            if (u == 0) led_services::instance().restoreOutput();
            // Step 1 sets bit 0x40 of register 3 and step 3 sets 0x80; check_vbo_status repeats
            // this pair when it retrains.
            write_to_register(3, 0x40, 0x40, fpga);
            power_up_step[u] = 2;
            break;
        case 2:
            if (trace())
                std::printf(
                    "\n +++++++++++++++++++++FPGA[%d]_VBO_INIT_S2++++++++++++++++++++++++ !!!\n",
                    fpga);
            read_from_register(22, fpga);
            // Bit 0x08 of register 22 marks a link error. Five errored polls make one retry; the
            // first two retries reset the unit, and the third moves on to step 3. Trace: retries
            // 0→1, reset; after the restart 1→2, reset; then 2→3, not below 3, so step 3.
            if (regs[22] & 0x08) {
                if (trace())
                    std::printf(
                        "\n +++++++++++++++++FPGA[[%d]]_VBO_INIT_S2 error!!!++++++++++++++++\n",
                        fpga);
                if (++s.errors < 5) break;
                s.errors = 0;
                if (++s.retries < 3) {
                    if (trace())
                        std::printf(
                            "\n +++++++++++++++++FPGA[%d]_VBO_INIT_S2 reset!!!++++++++++++++++\n",
                            fpga);
                    uint8_t spent = s.retries;
                    reset_fpga_rst(fpga);
                    // restartBringUp does not touch retries, so this value lasts until step 3
                    // clears it.
                    s.retries = spent;  // the retries of this bring-up survive its resets
                    break;
                }
            }
            power_up_step[u] = 3;
            break;
        case 3:
            if (trace())
                std::printf(
                    "\n +++++++++++++++++++++FPGA[%d]_VBO_INIT_S3++++++++++++++++++++++++ !!!\n",
                    fpga);
            write_to_register(3, 0x80, 0x80, fpga);
            // No step 4 exists; step 3 goes straight to 5.
            power_up_step[u] = 5;
            s.errors = 0;
            s.retries = 0;
            break;
        case 5:
            if (trace())
                std::printf(
                    "\n +++++++++++++++++++++FPGA[%d]_VBO_INIT_S5++++++++++++++++++++++++ !!!\n",
                    fpga);
            read_from_register(22, fpga);
            // Bit 0x10 of register 22 is awaited. Six failed polls make one retry, and after three
            // retries (18 failed polls) step 6 follows without it.
            if (regs[22] & 0x10) {
                power_up_step[u] = 6;
                s.retries = 0;
                // Bit 0 of register 23 is cleared now and set again in step 6, one step period
                // later.
                write_to_register(23, 0x01, 0x00, fpga);
                break;
            }
            if (trace())
                std::printf("\n +++++++++++++++++FPGA[%d]_VBO_INIT_S5 error!!!++++++++++++++++\n",
                            fpga);
            if (++s.errors < 6) break;
            s.errors = 0;
            if (++s.retries < 3) break;
            power_up_step[u] = 6;
            break;
        case 6:
            if (trace())
                std::printf(
                    "\n +++++++++++++++++++++FPGA[%d]_VBO_INIT_S6++++++++++++++++++++++++ !!!\n",
                    fpga);
            write_to_register(23, 0x01, 0x01, fpga);
            // The state is set to running before fpgainit. If fpgainit resets the unit,
            // reset_fpga_rst zeroes the state again, so get_fpga_status stays 0 until the
            // restarted bring-up ends.
            regs[kRegState] = kStateRunning;
            fpgainit(fpga);
            power_up_step[u] = kBringUpDone;
            writeLogMsg(3, QString("sending card %1 up, version %2").arg(fpga).arg(regs[31]));
            break;
        default:
            break;
    }
}

// Default parameter image for a flash that holds none. It is zero-filled, with the RAM1 template
// over its start, sixteen equal four-byte entries at 296, 300 … 356, and bytes 496 and 498
// cleared. The mutex is recursive because fpgainit calls this while holding it.
void fpga_manage::buildDefaultImage(int fpga) {
    std::lock_guard<std::recursive_mutex> lock(images_mutex);
    uint8_t* para = MCU_RAM_PARA_func[unitIndex(fpga)];
    std::memset(para, 0, kParaRamSize);
    std::memcpy(para, RAM1, sizeof RAM1);
    for (int at = 296; at < 360; at += 4) {
        const uint8_t entry[4] = {0x76, 0x05, 0xD2, 0x01};
        std::memcpy(para + at, entry, 4);
    }
    para[496] = para[498] = 0;
    eth_param_init(1, fpga);
}

void fpga_manage::fpgainit(int fpga) {
    int u = unitIndex(fpga);
    // fpga + 2 selects flash A for fpga 0 and flash B for any other unit. The TX block reaches the
    // image and the FPGA only if the flash read succeeds.
    int target = fpga + 2;
    uint8_t block[256];
    if (drv_->FPGA_SPI_FLASH_VBYONE_READ(target, kFlashBlockAddress, sizeof block, block)) {
        std::lock_guard<std::recursive_mutex> lock(images_mutex);
        std::memcpy(MCU_RAM_TX_func[u], block, sizeof block);
        write_fpga_ram(block, 0, sizeof block, kTxBank, fpga);
    }
    // Only eight id bytes are read; the other eight stay zero. device_id is the CRC-32 of all
    // sixteen, so it depends only on the eight read.
    uint8_t uid[16] = {};
    drv_->FPGA_SPI_FLASH_SSTF016B_RD_UID(target, uid);
    for (int i = 0; i < 8; ++i) write_to_register(32 + i, 0xFF, uid[i], fpga);
    device_id = Utils::calcCRC32(uid, sizeof uid);
    if (trace()) std::printf("\n device_id = %#x \n", device_id);
    write_to_register(23, 0x40, 0x40, fpga);
    write_to_register(23, 0x40, 0x00, fpga);
    read_from_register(22, fpga);
    write_to_register(22, 0x20, 0x00, fpga);
    // Only unit 0 brings back the recorded brightness, on/off state and output.
    if (u == 0) {
        led_services::instance().record_bright_change();
        led_services::instance().record_onoff_time(target);
        led_services::instance().restoreOutput();
    }
    for (int i = 0; i < 3; ++i) read_from_register(21, fpga);

    uint8_t marker = 0;
    std::unique_lock<std::recursive_mutex> lock(images_mutex);
    uint8_t* para = MCU_RAM_PARA_func[u];
    // The stored image is used only when the marker reads 0xAA and both reads succeed; otherwise
    // the default is built.
    bool stored = drv_->FPGA_SPI_FLASH_VBYONE_READ(target, kParaMarkerAddress, 1, &marker) &&
                  marker == 0xAA &&
                  drv_->FPGA_SPI_FLASH_VBYONE_READ(target, kParaBlockAddress, kParaRamSize, para);
    if (stored) {
        std::memset(para + 96, 0, 32);
        R27_back_mcu_set_net_para(fpga);
        if (u == 0) R27_mcu_set_net_para(fpga);
    } else {
        buildDefaultImage(fpga);
        R27_back_mcu_set_net_para(fpga);
    }
    // Bytes 276..281 are numbered per unit: 1..6 for fpga 0, 7..12 for fpga 1.
    for (int i = 0; i < 6; ++i) para[276 + i] = static_cast<uint8_t>(6 * fpga + 1 + i);
    write_fpga_ram(para, 0, kParaRamSize, kParaBank, fpga);
    // The lock is held until the whole image has reached the FPGA; the steps after it run without
    // it.
    lock.unlock();
    update_eth_state(fpga);
    FPGA_to_RAM(fpga);
    write_to_register(2, 0x08, 0x08, fpga);
    unit_[u].ramCheck = static_cast<uint8_t>(check_fpga_ram_param(fpga));
    // A failed parameter check resets the unit, which runs the whole bring-up again.
    if (!unit_[u].ramCheck) {
        if (trace()) std::printf("\n check fpga%d ram error ,start to reset .... \n", fpga + 1);
        writeLogMsg(1, QString("sending card %1: parameter RAM reads back wrong, reset").arg(fpga));
        reset_fpga_rst(fpga);
    }
}

// Advances the link check one state per call once bring-up is done. since counts from the last
// poll or state change, and next() moves to a state and restarts that wait.
void fpga_manage::power_up_check_fpga_status(int fpga) {
    int u = unitIndex(fpga);
    UnitState& s = unit_[u];
    auto* regs = MCU_REG_func[u];
    if (regs[kRegState] != kStateRunning || power_up_step[u] != kBringUpDone) return;
    uint32_t since = Utils::getTimeSpace(s.linkTime);
    auto next = [&](uint8_t step) {
        link_check_step[u] = step;
        s.linkTime = G_timeTicks;
    };
    switch (link_check_step[u]) {
        // Polls bit 0x80 of register 22 every 11 ticks. Without it the unit is reset after
        // (linkAttempts + 1) * 20 polls: 20 before the first reset, 40 before the second. After
        // more than 100 resets it goes on to state 7 anyway.
        case 0:
            if (since < 11) return;
            s.linkTime = G_timeTicks;
            read_from_register(22, fpga);
            if (regs[22] & 0x80) {
                next(7);
                return;
            }
            if (++s.linkPolls < (s.linkAttempts + 1) * 20) return;
            s.linkPolls = 0;
            if (s.linkAttempts > 100) {
                next(7);
                return;
            }
            s.linkAttempts++;
            writeLogMsg(2, QString("sending card %1: no video link lock, reset").arg(fpga));
            reset_fpga_rst(fpga);
            power_up_step[u] = 17;
            return;
        // Reads the measured width, height and frame count from offset 116 of the parameter bank.
        // It waits until the size is at least half the configured LED size and the count lies in
        // 714286..999999. With the 50 MHz count clock that is just over 50 to 70 frames per
        // second; otherwise it looks again 71 ticks later.
        case 7: {
            if (since < 71) return;
            s.linkTime = G_timeTicks;
            uint8_t m[8];
            read_fpga_ram(m, 116, 8, kParaBank, fpga);
            {
                std::lock_guard<std::recursive_mutex> lock(images_mutex);
                std::memcpy(MCU_RAM_PARA_func[u] + 116, m, 8);
            }
            const KelRamPara* ram = KelRamPara::pInstance();
            uint32_t measure = le32(m + 4);
            if (le16(m) >= ram->get(ImageMap::kLedWidth) / 2 &&
                le16(m + 2) >= ram->get(ImageMap::kLedHeight) / 2 && measure >= 714286 &&
                measure < 1000000) {
                write_to_register(2, 0x01, 0x01, fpga);
                write_to_register(2, 0x01, 0x01, fpga);
                set_9022_para(fpga);
                next(1);
            }
            return;
        }
        // States 1 and 8 set bit 0x02 of register 23 and read it back 6 ticks later, repeating
        // until it reads set; states 9 and 10 do the same for clearing it.
        case 1:
            write_to_register(41, 0x01, 0x01, fpga);
            next(8);
            write_to_register(23, 0x02, 0x02, fpga);
            return;
        case 8:
            if (since < 6) return;
            read_from_register(23, fpga);
            next((regs[23] & 0x02) ? 2 : 1);
            return;
        case 2:
            if (since < 21) return;
            read_from_register(41, fpga);
            s.linkUp = true;
            next(9);
            return;
        case 9:
            write_to_register(23, 0x02, 0x00, fpga);
            next(10);
            return;
        case 10:
            if (since < 6) return;
            read_from_register(23, fpga);
            next((regs[23] & 0x02) ? 9 : 3);
            return;
        case 3:
            // Only a link marked up in state 2 re-enables output here; otherwise state 14 follows
            // without it.
            if (s.linkUp) {
                write_to_register(2, 0x01, 0x01, fpga);
                // The LED output is live: the scaler stops forcing its
                // background, which its next apply pass does.
                ScalerRequest::locked([] {
                    g_force_bkcolor = 0;
                    ScalerRequest::raise(1);
                });
            }
            next(14);
            return;
        // States 14 and 15 each wait 51 ticks; 15 sets bit 0x20 of register 3 and enters the
        // running state.
        case 14:
            if (since < 51) return;
            SCREEN_fpgactrl_status2(11, fpga);
            write_to_register(2, 0x01, 0x01, fpga);
            write_to_register(2, 0x01, 0x01, fpga);
            next(15);
            return;
        case 15:
            if (since < 51) return;
            SCREEN_fpgactrl_status2(4, fpga);
            next(kLinkRunning);
            writeLogMsg(3, QString("sending card %1 output running").arg(fpga));
            return;
        default:
            return;
    }
}

// Rounds the rate: a count of 833333 gives (50000000 + 416666) / 833333 = 60. A zero count or no
// callback skips the report, which also keeps the division valid.
void fpga_manage::set_9022_para(int fpga) {
    const uint8_t* m = MCU_RAM_PARA_func[unitIndex(fpga)] + 116;
    uint32_t measure = le32(m + 4);
    if (!monitorOutput || measure == 0) return;
    int rate = static_cast<int>((kMeasureClockHz + measure / 2) / measure);
    monitorOutput(le16(m), le16(m + 2), rate);
}

int fpga_manage::check_vbo_status(int fpga) {
    int u = unitIndex(fpga);
    UnitState& s = unit_[u];
    if (Utils::getTimeSpace(s.vboTime) < kVboCheckTicks) return s.training;
    s.vboTime = G_timeTicks;
    if (!s.training) {
        int lacking = 0;
        // Eight reads of register 40; each missing any of bits 0x1C counts as lacking. More than
        // three lacking reads start retraining, which first clears bits 0xC0 of register 3.
        for (int i = 0; i < 8; ++i) {
            read_from_register(40, fpga);
            if ((MCU_REG_func[u][40] & 0x1C) != 0x1C) lacking++;
        }
        if (lacking > 3) {
            writeLogMsg(2, QString("sending card %1: video link lost, retraining").arg(fpga));
            write_to_register(3, 0xC0, 0x00, fpga);
            s.training = 1;
            s.trainingStep = 0;
        }
        return s.training;
    }
    // Retraining repeats bring-up steps 1 to 3: it sets 0x40, waits while register 22 bit 0x08
    // shows an error, then sets 0x80. The wait ends after 1000 polls even if the error stays.
    if (s.trainingStep == 0) {
        write_to_register(3, 0x40, 0x40, fpga);
        s.trainingPolls = 0;
        s.trainingStep = 1;
        return s.training;
    }
    read_from_register(22, fpga);
    s.trainingPolls++;
    if (!(MCU_REG_func[u][22] & 0x08) || s.trainingPolls >= 1000) {
        write_to_register(3, 0x80, 0x80, fpga);
        s.training = 0;
    }
    return s.training;
}

// Check_search_card, set_fpga_lcd and set_led_para_deal act only when this returns 1. That needs
// unit 0 running, both step machines finished and bit 0x08 of register 0 clear.
int fpga_manage::get_fpga_status() {
    return MCU_REG_func[0][kRegState] == kStateRunning && power_up_step[0] == kBringUpDone &&
                   link_check_step[0] == kLinkRunning && !(MCU_REG_func[0][0] & 0x08)
               ? 1
               : 0;
}

uint16_t fpga_manage::get_wlan_state() {
    // The link mask is register 144 as high byte and 128 as low; it is 0 while unit 0 is not
    // running.
    if (MCU_REG_func[0][kRegState] != kStateRunning) return 0;
    return static_cast<uint16_t>((MCU_REG_func[0][144] << 8) | MCU_REG_func[0][128]);
}

// Each code is one action on unit 0: 0 blanks, 1 unblanks, 2/3 set and clear bit 0x02 of register
// 0, 4/5 do the same for bit 0x20 of register 3, 7/8 clear and set bit 0 of register 23, 9 reads
// register 22. Other codes do nothing.
void fpga_manage::SCREEN_fpgactrl_status(int status) {
    switch (status) {
        case 0:
            write_to_register(fpga_screen::kControl, fpga_screen::kBlackBit, fpga_screen::kBlackBit,
                              0);
            break;
        case 1:
            write_to_register(fpga_screen::kControl, fpga_screen::kBlackBit, 0x00, 0);
            break;
        case 2:
            write_to_register(0, 0x02, 0x02, 0);
            break;
        case 3:
            write_to_register(0, 0x02, 0x00, 0);
            break;
        case 4:
            write_to_register(3, 0x20, 0x20, 0);
            break;
        case 5:
            write_to_register(3, 0x20, 0x00, 0);
            break;
        case 7:
            write_to_register(23, 0x01, 0x00, 0);
            break;
        case 8:
            write_to_register(23, 0x01, 0x01, 0);
            break;
        case 9:
            read_from_register(22, 0);
            break;
        default:
            break;
    }
}

// The same mapping for a chosen unit, limited to codes 0, 4, 10 and 11; 10 and 11 set and clear
// bit 0x08 of register 23.
void fpga_manage::SCREEN_fpgactrl_status2(int status, int fpga) {
    switch (status) {
        case 0:
            write_to_register(fpga_screen::kControl, fpga_screen::kBlackBit, fpga_screen::kBlackBit,
                              fpga);
            break;
        case 4:
            write_to_register(3, 0x20, 0x20, fpga);
            break;
        case 10:
            write_to_register(23, 0x08, 0x08, fpga);
            break;
        case 11:
            write_to_register(23, 0x08, 0x00, fpga);
            break;
        default:
            break;
    }
}
