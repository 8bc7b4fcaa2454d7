/*
 * Runs sending-card management from one instance that owns the SPI driver and the job objects. A
 * detached thread sleeps a computed number of ticks, then runs a pass. Each pass follows reloads
 * and resets, advances unit 0's bring-up and link check, and serves the interrupt under
 * passby_mutex. It then handles brightness, LED settings, queued jobs, and either the running job
 * or the idle duties. wake() ends a sleep early, and ticksToNextPass cuts it to one tick while
 * anything counts in ticks.
 */
#include "ledout/fpga_manage.h"

#include <unistd.h>

#include <QMutexLocker>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>

#include "core/global.h"
#include "core/kelrampara.h"
#include "core/log_msg.h"
#include "core/utils.h"
#include "hal/board.h"
#include "hal/soc_registers.h"
#include "ledout/clock_record_run.h"
#include "ledout/led_services.h"
#include "ledout/rcv_recovery_job.h"
#include "ledout/usb_upgrade_run.h"

fpga_manage* fpga_manage::p_fpga_manage = nullptr;
LedChangeRecord g_change;

namespace {
// Guards the answer-sink table; the table is a function-local static, built on first use.
std::mutex sinkMutex;
std::map<int, fpga_manage::AnswerSink>& sinks() {
    static std::map<int, fpga_manage::AnswerSink> table;
    return table;
}
// A PC command holds off the idle duties until more than this many ticks have passed since
// pc_cmd_time.
constexpr uint32_t kPcCommandTicks = 80;
}  // namespace

// call_once creates the instance once even when several threads ask first; it is never deleted.
fpga_manage* fpga_manage::pInstance() {
    static std::once_flag once;
    std::call_once(once, [] { p_fpga_manage = new fpga_manage(); });
    return p_fpga_manage;
}

fpga_manage::fpga_manage()
    : drv_(std::make_unique<fpga_drv>()),
      usbUpgrade_(std::make_unique<UsbUpgradeJob>(*this)),
      recoveryJob_(std::make_unique<RcvRecoveryJob>(*this)) {
    for (int u = 0; u < kUnits; ++u) {
        // The public pointer tables point at this object's own buffers, so they stay valid for its
        // whole life.
        MCU_REG_func[u] = reg_[u];
        MCU_RAM_PARA_func[u] = para_[u];
        MCU_RAM_RX_func[u] = rx_[u];
        MCU_RAM_TX_func[u] = tx_[u];
        MCU_RAM_ETH_PARA_func[u] = eth_[u];
        MCU_RAM_ETH_BACK_PARA_func[u] = ethBack_[u];
        power_up_step[u] = 0;
        link_check_step[u] = 0;
    }
    for (auto& s : port_status) s = 0;
    pthread_mutex_init(&shadow_mutex_, nullptr);
    pthread_mutex_init(&passby_mutex, nullptr);
    writeLogMsg(3, "====fpga_manage::fpga_manage()=====");
}

// Returns every unit, port, search and job field to its starting value; the job queue is cleared
// last, under jobMutex_.
void fpga_manage::resetState() {
    for (int u = 0; u < kUnits; ++u) {
        for (auto& r : reg_[u]) r = 0;
        std::memset(para_[u], 0, sizeof para_[u]);
        unit_[u] = UnitState();
        power_up_step[u] = 0;
        link_check_step[u] = 0;
    }
    for (auto& s : port_status) s = 0;
    port_status_word = 0;
    allPorts_ = false;
    answeredPorts_ = 0;
    sentToPorts_ = false;
    searchedMask_ = answeredBuffers_ = 0;
    passSent_ = passOdd_ = false;
    passCount_ = 0;
    lastLinkMask_ = 0;
    answer_ready = 0;
    card_reply_ready = 0;
    lcd_request = output_request = 0;
    firmware_state = 0;
    fpga_reload = 0;
    g_change.search_request = 0;
    g_change.search_enable = 15;
    g_change.search_time = G_timeTicks.load();
    g_change.bri_time = G_timeTicks.load();
    led_services::instance().reset();
    g_send_para[0] = g_send_para[1] = 0;
    job_reply = 0;
    std::lock_guard<std::mutex> lock(jobMutex_);
    queuedJob_ = JobRequest();
    jobActive_ = 0;
}

void fpga_manage::softinit() {
    uint32_t now = G_timeTicks;
    g_change.bri_time = now;
    g_change.onoff_time = now;
    g_change.search_time = now;
    g_change.search_enable = 15;
    g_change.search_enable2 = 15;
    Version_to_RAM();
    PHY_status_to_RAM();
    MCU_RAM_CMD[29] = 1;
    MCU_RAM_CMD[28] = 0xFF;
    MCU_RAM_EXTEND[49] = 0x9F;
    MCU_RAM_EXTEND[50] = 0x1F;
    g_send_para[0] = 0;
    g_send_para[6] = 0;
    g_send_para[1] = 0xFF;
    std::lock_guard<std::mutex> lock(jobMutex_);
    queuedJob_ = JobRequest();
    jobActive_ = 0;
}

// Returns 255 when the pad window cannot be mapped or the thread cannot start, and 0 otherwise.
// The configuration-load wait comes before the thread starts, so its first passes find registers
// that answer.
int fpga_manage::initialize() {
    // The package folders of the receiving-card jobs exist from the start.
    recoveryJob_->store().check_file_dir(rcvRecovery::kSmartDir);
    recoveryJob_->store().check_file_dir(rcvRecovery::kRecoveryDir);
    drv_->attachBoard();
    if (!drv_->mapRegisterWindow()) {
        std::printf("\n DMEM request failed!!");
        writeLogMsg(1, "sending card: SoC register window not reachable");
        return 255;
    }
    using namespace hal::soc::pads;
    drv_->setLine(kRxResetA, kPadAsserted);
    drv_->setLine(kRxResetB, kPadAsserted);
    drv_->setLine(kFlash1Acc, kPadReleased);
    drv_->setLine(kFpga1Cmd, kPadReleased);
    softinit();
    led_services::instance().adoptImagePercent();
    // Its registers answer only once the FPGA has loaded its configuration.
    ::usleep(static_cast<useconds_t>(hal::board().fpgaConfigurationLoadMs()) * 1000);
    // Passes do nothing until g_fpga_c331_start is set.
    g_fpga_c331_start = 0;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, &fpga_manage::fpgamanageThread, this) != 0) {
        writeLogMsg(1, "create check source thread failed");
        return 255;
    }
    pthread_detach(thread);
    return 0;
}

void fpga_manage::wake() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        woken_ = true;
    }
    wakeCv_.notify_one();
}

void fpga_manage::waitForWork() {
    // A raised request (wake) ends the wait early.
    auto wait = std::chrono::milliseconds(ticksToNextPass() * TickClock::kTickMs);
    std::unique_lock<std::mutex> lock(wakeMutex_);
    // woken_ is latched under wakeMutex_, so a wake that comes before the wait begins is not lost;
    // it is cleared after every wait.
    wakeCv_.wait_for(lock, wait, [this] { return woken_; });
    woken_ = false;
}

uint32_t fpga_manage::ticksToNextPass() {
    // One tick while a sequence runs or a card's answer is awaited: their
    // steps are counted in ticks.
    if (!g_fpga_c331_start || g_usb_grade || g_set_led_para || g_freeze_out ||
        (g_send_para[0] >= 1 && g_send_para[0] <= 6) || jobActive_ || lcd_request ||
        output_request || g_change.search_request)
        return 1;
    // Ticks until period has passed since since, or 0 when already due: 30 ticks passed with
    // period 81 gives 51.
    auto dueIn = [](uint32_t since, uint32_t period) {
        uint32_t passed = Utils::getTimeSpace(since);
        return passed >= period ? 0 : period - passed;
    };
    bool pathReady = outputPathReady();
    uint32_t next = 1;
    {
        // The links service the interrupt too: the answer bookkeeping is shared.
        pthread_mutex_lock(&passby_mutex);
        const UnitState& s = unit_[0];
        bool searchAnswers = passSent_ && answeredBuffers_ == 0 &&
                             Utils::getTimeSpace(g_change.search_time) < kSearchAnswerTicks;
        bool busy = s.resetPending || !unitReady(0) || power_up_step[0] != kBringUpDone ||
                    link_check_step[0] != kLinkRunning || s.training || sentToPorts_ ||
                    s.answerWaiting || s.checkScheduled || searchAnswers;
        // Otherwise until the next periodic duty: the link watch and the video
        // link check, the search, the operating minute.
        if (busy) {
            next = 1;
        } else if (pc_cmd_valid) {
            // Wakes just after the PC-command window closes, when Check_search_card can clear it.
            next = dueIn(pc_cmd_time, kPcCommandTicks + 1);
        } else if (get_fpga_status() == 1) {
            next = std::min(dueIn(s.vboTime, kVboCheckTicks),
                            dueIn(g_change.search_time, kSearchPeriodTicks));
            if (pathReady) next = std::min(next, dueIn(linkWatchTime_, kLinkWatchTicks));
            next = std::min(next, led_services::instance().ticksToNextDuty());
        } else {
            next = kLinkWatchTicks;  // the card says it is busy: look again soon
        }
        pthread_mutex_unlock(&passby_mutex);
    }
    const ClockRecord& record = g_clock_record;
    if (record.running) next = std::min(next, dueIn(record.tick, clock_record_run::kMinuteTicks));
    // Never below one tick.
    return std::max<uint32_t>(next, 1);
}

void* fpga_manage::fpgamanageThread(void* arg) {
    auto* self = static_cast<fpga_manage*>(arg);
    // The record reads and may erase flash: done here, start-up never waits for a slow chip.
    clock_record_run::instance().clock_record_init();
    for (;;) {
        self->waitForWork();
        if (!g_fpga_c331_start) continue;
        // While a USB upgrade runs, the normal pass is skipped entirely.
        if (g_usb_grade)
            self->usb_upgrade_manage_deal();  // owns the bus meanwhile
        else
            self->fpga_manage_deal();
    }
    return nullptr;
}

void fpga_manage::usb_upgrade_manage_deal() { usbUpgrade_->usb_upgrade_deal(); }

void fpga_manage::fpga_manage_deal() {
    // Reload marks come before the reset check, so a reload restarts the bring-up in the same
    // pass.
    followReload();
    check_fpga_rst();
    if (outputPathReady()) {
        power_up_fpga_start(1, 0);
        pthread_mutex_lock(&passby_mutex);
        reg_IRQ_Dealwith(0, 0);
        pthread_mutex_unlock(&passby_mutex);
        power_up_check_fpga_status(0);
    }
    // The request is cleared only when the action returns 1, so a failed attempt is retried on the
    // next pass.
    if (lcd_request && set_fpga_lcd() == 1) {
        QMutexLocker lock(&Utils::_system_mutex);
        lcd_request = 0;
    }
    set_fpga_bri_val();
    if (g_set_led_para || g_freeze_out) set_led_para_deal();
    takeQueuedJob();
    recoveryJob_->takeRequest();  // a page's job start, taken in this thread
    led_services::instance().Record_Time_Deal();
    led_services::instance().scheduleDuty();
    // A running job keeps the idle duties (search, brightness, on/off) off the cards.
    switch (g_send_para[0]) {
        case kJobSmartMapping:
            SmartMapping_deal();
            break;
        case kJobSave:
            save_para_deal();
            break;
        case kJobMappingEnable:
            mapping_enable_deal();
            break;
        case 2:
            rcv_recovery_check_deal(RcvRecoveryJob::Load);
            break;
        case 5:
            rcv_recovery_check_deal(RcvRecoveryJob::Check);
            break;
        case 6:
            rcv_recovery_check_deal(RcvRecoveryJob::Recovery);
            break;
        default:
            Check_search_card();
            break;
    }
    if (output_request && set_output_status() == 1) {
        QMutexLocker lock(&Utils::_system_mutex);
        output_request = 0;
    }
    clock_record_run::instance().clock_record_deal();
}

void fpga_manage::Check_search_card() {
    if (!pc_cmd_valid && get_fpga_status() == 1) {
        check_vbo_status(0);
        Search_Card_Cmd();
        led_services::instance().Extension_function();
        linkChangeWatch();
    } else if (pc_cmd_valid && Utils::getTimeSpace(pc_cmd_time) > kPcCommandTicks) {
        pc_cmd_valid = 0;
    }
}

void fpga_manage::linkChangeWatch() {
    if (!outputPathReady() || !unitReady(0)) return;
    // Link changes also raise the interrupt, whose service refreshes these
    // registers; a look every kLinkWatchTicks catches the rest without bus chatter.
    if (Utils::getTimeSpace(linkWatchTime_) < kLinkWatchTicks) return;
    linkWatchTime_ = G_timeTicks;
    read_from_register(128, 0);
    read_from_register(144, 0);
    uint16_t links = static_cast<uint16_t>((MCU_REG_func[0][144] << 8) | MCU_REG_func[0][128]);
    // The mask is stored only while the card reports ready, so a change seen meanwhile is
    // signalled on a later look.
    if (links == lastLinkMask_ || get_fpga_status() != 1) return;
    lastLinkMask_ = links;
    KelRamPara::pInstance()->test_signal(11);
}

int fpga_manage::set_output_status() {
    // The screen counts as shown when the screen-state value is 0.
    const bool shown = KelRamPara::pInstance()->get(ImageMap::kScreenState) == 0;
    return led_services::instance().setScreen(shown) ? 1 : 0;
}

int fpga_manage::set_fpga_bri_val() { return led_services::instance().followPercent(); }

int fpga_manage::set_fpga_lcd() {
    // Needs a ready card. The whole parameter image is rebuilt and written under images_mutex,
    // then bit 0 of register 2 is set; returning 1 lets the caller clear lcd_request.
    if (!get_fpga_status()) return 0;
    {
        std::lock_guard<std::recursive_mutex> lock(images_mutex);
        R27_mcu_set_net_para(0);
        write_fpga_ram(MCU_RAM_PARA_func[0], 0, kParaRamSize, kParaBank, 0);
    }
    write_to_register(2, 0x01, 0x01, 0);
    return 1;
}

void fpga_manage::set_led_para_deal() {
    if (!get_fpga_status()) return;
    uint32_t since = Utils::getTimeSpace(ledTime_);
    QMutexLocker lock(&Utils::_led_para_init_mutex);
    // Mode 1 blanks, clears bit 0x20 of register 3 after 11 ticks and finishes 31 ticks later.
    // Mode 2 resets unit 0 at once. Both wake the threads waiting on _led_para_changed when they
    // finish.
    if (g_set_led_para == 1) {
        switch (g_set_led_setup) {
            case 0:
                SCREEN_fpgactrl_status(0);
                g_set_led_setup = 1;
                ledTime_ = G_timeTicks;
                break;
            case 1:
                if (since < 11) break;
                SCREEN_fpgactrl_status(5);
                g_set_led_setup = 2;
                ledTime_ = G_timeTicks;
                break;
            default:
                if (since < 31) break;
                g_set_led_setup = 0;
                g_set_led_para = 0;
                Utils::_led_para_changed.wakeAll();
                break;
        }
        return;
    }
    if (g_set_led_para == 2) {
        g_set_led_para = 0;
        g_set_led_setup = 0;
        Utils::_led_para_changed.wakeAll();
        reset_fpga_rst(0);
        return;
    }
    if (g_freeze_out != 1) return;
    // The freeze runs one step per pass, at least 21 ticks apart except its first step. It waits
    // up to 501 reads for register 22 bit 0x04 to clear, clears then sets bit 0 of register 23,
    // and pulses bit 0x20 of register 23. It then sets bit 0x20 of register 3 and waits up to 501
    // reads for register 22 bit 0x80.
    if (since < 21 && g_set_led_setup != 0) return;
    switch (g_set_led_setup) {
        case 0:
            for (freezePolls_ = 0; freezePolls_ < 501; ++freezePolls_) {
                SCREEN_fpgactrl_status(9);
                if (!(MCU_REG_func[0][22] & 0x04)) break;
            }
            g_set_led_setup = 1;
            break;
        case 1:
            SCREEN_fpgactrl_status(7);
            g_set_led_setup = 2;
            break;
        case 2:
            SCREEN_fpgactrl_status(8);
            g_set_led_setup = 100;
            break;
        case 100:
            write_to_register(23, 0x20, 0x20, 0);
            g_set_led_setup = 99;
            break;
        case 99:
            write_to_register(23, 0x20, 0x00, 0);
            g_set_led_setup = 3;
            break;
        case 3:
            SCREEN_fpgactrl_status(4);
            g_set_led_setup = 4;
            freezePolls_ = 0;
            break;
        case 4:
            for (; freezePolls_ < 501; ++freezePolls_) {
                SCREEN_fpgactrl_status(9);
                if (MCU_REG_func[0][22] & 0x80) break;
            }
            g_freeze_out = 0;
            // Unblanked only when nothing else keeps the screen off.
            SCREEN_fpgactrl_status(led_services::instance().screenShown() ? 1 : 0);
            g_set_led_setup = 0;
            break;
        default:
            // An unknown step sends the freeze back to its first step.
            g_set_led_setup = 0;
            break;
    }
    ledTime_ = G_timeTicks;
}

void fpga_manage::setAnswerSink(int linkCode, AnswerSink sink) {
    std::lock_guard<std::mutex> lock(sinkMutex);
    sinks()[linkCode] = std::move(sink);
}

fpga_manage::AnswerSink fpga_manage::answerSink(int linkCode) {
    std::lock_guard<std::mutex> lock(sinkMutex);
    auto it = sinks().find(linkCode);
    // Returns a copy of the sink, or an empty AnswerSink when the link code has none.
    return it == sinks().end() ? AnswerSink() : it->second;
}
