/*
 * Runs the input side of the board on one worker thread. The thread holds the receivers in reset
 * and lets them settle, checks each slot's EDID memory, and then repeats a running pass. The pass
 * follows the custom EDID timings in the parameter image, writes changed ones to the slot
 * memories, serves service-area requests, drives a short pulse and steps each enabled slot's
 * receiver. Other threads only set flags and call wakeUp. The edidChanged_/edidWritten_ pairs are
 * shared under the system mutex, and the state under the source-init mutex.
 */
#include "video/tarvosource.h"

#include <pthread.h>

#include <QMutexLocker>
#include <chrono>
#include <cstring>
#include <system_error>

#include "core/config_engine.h"
#include "core/global.h"
#include "core/kelrampara.h"
#include "core/log_msg.h"
#include "core/utils.h"
#include "hal/board.h"
#include "hal/soc_registers.h"
#include "video/i2c_access.h"
#include "video/service_area.h"

tarvosource* tarvosource::p_tarvosource = nullptr;
constexpr uint8_t tarvosource::kSlotBits[kSlots];

namespace {
constexpr uint32_t kPadReleased = 0x10, kPadAsserted = 0x00;
constexpr uint32_t kResetHoldTicks = 10;    // more than 100 ms
constexpr uint32_t kResetSettleTicks = 50;  // more than 500 ms
constexpr uint32_t kPulseTicks = 1;         // more than one tick: the 15 ms pulse
constexpr int kTickMs = 10;
constexpr int kSettledWaitMs = 100;
constexpr int kEepromPage = 8;
constexpr int kEepromRead = 32;

// Expander bits that steer the source a window shows on the board's
// selection lines, by source.
uint8_t selectionBits(int source) {
    // Each of sources 0..3 gets one expander bit. Any other source contributes no bits.
    switch (source) {
        case 0:
            return 0x40;
        case 1:
            return 0x20;
        case 2:
            return 0x10;
        case 3:
            return 0x04;
        default:
            return 0;
    }
}

uint16_t imageWord(ImageMap::Field f) {
    KelRamPara* image = KelRamPara::p_kelrampara_config;
    // This reads the live image word. With no image loaded it yields 0, and that 0 is then passed
    // on as the timing.
    return image ? static_cast<uint16_t>(image->get(f)) : 0;
}
}  // namespace

tarvosource* tarvosource::pInstance() {
    static std::once_flag once;
    // call_once builds the instance exactly once, even if several threads make the first call
    // together.
    std::call_once(once, [] { p_tarvosource = new tarvosource(); });
    return p_tarvosource;
}

tarvosource::tarvosource() {
    writeLogMsg(3, "====tarvosource::tarvosource()=====");
    for (int s = 0; s < kSlots; ++s) {
        // Every slot starts out present with its default EDID image, so the first reset asserts
        // both reset pads.
        present_[s] = true;
        edid_[s] = Edid::defaultImage(s);
    }
    // Every slot's memory counts as readable until a repair fails.
    ServiceArea::setBits(ServiceArea::kEdidStatus, 0x0F, true);
}

tarvosource::~tarvosource() { stop(); }

int tarvosource::initialize() {
    // A second call while the thread runs does nothing and returns 0.
    if (thread_.joinable()) return 0;
    bus_ = std::make_unique<Drv_I2C0>(hal::board().openI2c(0));
    pads_ = hal::board().openRegisterWindow();
    // A window that cannot be mapped is dropped, and setPad then does nothing.
    if (pads_ && !pads_->map(hal::soc::kWindowBase, hal::soc::kWindowLength)) pads_.reset();
    // The drivers receive raw pointers to bus_. The destructor calls stop(), which joins the
    // thread before the members, bus_ among them, are destroyed.
    it6602.attach(bus_.get());
    ite6805.attach(bus_.get());
    it66121.attach(bus_.get());
    // The enabled-slot mask is taken once, here; sourcecheck and receiversSettled use this copy.
    sourceMask_ = g_check_source;
    // The custom timings the image holds now are what the memories hold;
    // changes from here on, even before the thread runs, are written.
    edidWordsTaken_ = false;
    // With edidWordsTaken_ false, this call only records the current words and requests no writes.
    watchEdidSettings();
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        stopping_ = false;
    }
    try {
        thread_ = std::thread([this] { checksourceThread(); });
    } catch (const std::system_error&) {
        debugPrint("create manage thread failed\n");
        writeLogMsg(1, "create check source thread failed");
        // 255 signals that the thread could not be created; 0 means it is running.
        return 255;
    }
    return 0;
}

void tarvosource::stop() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        // The flag is set under the wake mutex, so a thread about to wait sees it in its predicate
        // and exits instead of sleeping.
        stopping_ = true;
    }
    wake_.notify_all();
    // A second call finds no joinable thread and only sets the flag.
    if (thread_.joinable()) thread_.join();
}

void tarvosource::request_edid_update(int slot) {
    if (slot < 0 || slot >= kSlots) return;
    {
        QMutexLocker lock(&Utils::_system_mutex);
        // The pair reads as changed and not yet written. writeCustomEdids writes the memory and
        // sets written, and sourcecheck then clears changed and restarts that slot's receiver.
        edidChanged_[slot] = true;
        edidWritten_[slot] = false;
    }
    wakeUp();
}

void tarvosource::request_pulse() {
    pulseRequested_ = true;
    wakeUp();
}

void tarvosource::wakeUp() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        // woken_ is set under the mutex, so a wake that arrives while step() runs is not lost: the
        // next wait's predicate sees it and returns at once.
        woken_ = true;
    }
    wake_.notify_all();
}

int tarvosource::thread_state() const {
    QMutexLocker lock(&Utils::_source_init_mutex);
    return state_;
}

void tarvosource::enterState(int state) {
    QMutexLocker lock(&Utils::_source_init_mutex);
    state_ = state;
    // stamp_ marks when the state was entered; the timed states measure elapsed ticks from it.
    stamp_ = G_timeTicks;
}

void tarvosource::setPad(uint32_t offset, uint32_t value) {
    if (pads_) pads_->write32(offset, value);
}

void tarvosource::checksourceThread() {
    pthread_setname_np(pthread_self(), "source-check");
    std::unique_lock<std::mutex> lock(wakeMutex_);
    while (!stopping_) {
        // The lock is dropped while step() runs, so wakeUp and stop do not wait on a running pass.
        lock.unlock();
        int waitMs = step();
        lock.lock();
        // A return of 0 skips the wait and runs the next step immediately. woken_ is cleared after
        // every pass.
        if (waitMs > 0)
            wake_.wait_for(lock, std::chrono::milliseconds(waitMs),
                           [this] { return stopping_ || woken_; });
        woken_ = false;
    }
}

int tarvosource::step() {
    switch (thread_state()) {
        case kHoldReset:
            // Receivers in reset lose their set-up: start them again.
            for (auto& rx : rxState_) rx = 0;
            // present_ is set for every slot by the constructor, so both pads are asserted here.
            if (present_[0] || present_[1] || present_[2]) setPad(kIt6602ResetPad, kPadAsserted);
            if (present_[3]) {
                setPad(kIte6805ResetPad, kPadAsserted);
                ite6805.ite6805_sys_reset_init();
            }
            enterState(kResetWait);
            return kTickMs;
        case kResetWait:
            // Each call only polls the elapsed ticks. The 10 ms waits between calls keep the loop
            // from spinning.
            if (Utils::getTimeSpace(stamp_) > kResetHoldTicks) enterState(kRelease);
            return kTickMs;
        case kRelease:
            // Both pads are released together, whichever of them were asserted.
            setPad(kIt6602ResetPad, kPadReleased);
            setPad(kIte6805ResetPad, kPadReleased);
            enterState(kSettle);
            return kTickMs;
        case kSettle:
            if (Utils::getTimeSpace(stamp_) > kResetSettleTicks) enterState(kEdidCheck);
            return kTickMs;
        case kEdidCheck:
            // A memory that could not be repaired sends the sequence back to holding reset.
            // Returning 0 runs the next state without waiting.
            enterState(edidCheck() ? kRunning : kHoldReset);
            return 0;
        default:
            break;
    }

    // Running.
    uint8_t probe = 0;
    // Bit 5 (0x20) follows whether the switch answers a probe read.
    ServiceArea::setBits(ServiceArea::kEdidStatus, 0x20, bus_->readRaw(kSwitchProbe, probe));
    // s5p210_setup sets bridgeReady_, so this runs only once per object.
    if (!bridgeReady_) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        s5p210_setup(0);
    }
    // Changed timings are noticed and written in the same pass, before sourcecheck restarts the
    // affected receiver.
    watchEdidSettings();
    writeCustomEdids();
    // take clears the byte, so each request left there is served once.
    serviceIte6805(ServiceArea::take(ServiceArea::kIte6805Service));
    if (recheck_sources) applyRecheck();
    runPulse();
    sourcecheck();
    // passes_ counts running passes. The transmitter advances one state per call, so its set-up
    // spreads over calls ten passes apart.
    if (++passes_ % 10 == 0) it66121_sdi_enable();
    return receiversSettled() ? kSettledWaitMs : kTickMs;
}

// Every enabled receiver set up and nothing timed in progress: the next pass
// may come a few ticks later. A plug, a retimed source or a PC request is
// still seen within kSettledWaitMs.
bool tarvosource::receiversSettled() const {
    // A pulse in progress or a pending recheck keeps the short 10 ms wait.
    if (pulseRunning_ || recheck_sources) return false;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (!(sourceMask_ & kSlotBits[slot])) continue;
        // Slot 3 counts as unsettled while ite6805.state() is 0; the IT6602 slots count as
        // unsettled until their rxState_ reaches 2.
        if (slot == 3 ? ite6805.state() == 0 : rxState_[slot].load() != 2) return false;
    }
    return true;
}

// ---------------------------------------------------------------- EDID memories

bool tarvosource::readEeprom(int slot, uint8_t* out) {
    // The 256 bytes come in eight 32-byte reads at offsets 0, 32, …, 224, and any failed read
    // aborts.
    if (!selectSlot(slot)) return false;
    for (int at = 0; at < 256; at += kEepromRead)
        if (!bus_->i2c_read(0, kEeprom, static_cast<uint8_t>(at), out + at, kEepromRead))
            return false;
    return true;
}

bool tarvosource::writeEeprom(int slot, const uint8_t* image) {
    // The slot's bit goes to the expander as well as to the switch while writing.
    // writeExpander(0x01) runs afterwards whether or not the write succeeded.
    bool ok = selectSlot(slot) && writeExpander(kSlotBits[slot]);
    // The image goes out as 32 pages of 8 bytes each.
    for (int at = 0; ok && at < 256; at += kEepromPage) {
        // The memory does not answer while it programs the previous page.
        bool done = false;
        // Each page gets up to 10 attempts 1 ms apart. A page that never gets through stops the
        // remaining pages.
        for (int attempt = 0; attempt < 10 && !done; ++attempt) {
            done = bus_->i2c_write(0, kEeprom, static_cast<uint8_t>(at), image + at, kEepromPage);
            if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ok = done;
    }
    writeExpander(0x01);
    if (!ok) debugPrint("write eeprom error02 !!!");
    return ok;
}

bool tarvosource::checkSlotEdid(int slot) {
    writeExpander(kSlotBits[slot]);
    uint8_t probe = 0;
    ServiceArea::setBits(ServiceArea::kEdidStatus, 0x40, bus_->readRaw(kSwitchProbe, probe));
    uint8_t image[256];
    // A memory that reads back valid is left untouched. Otherwise the default image is written,
    // and after 10 ms it is read back and checked once more.
    if (readEeprom(slot, image) && Edid::baseBlockValid(image)) return true;
    debugPrint("\n slot %d EDID invalid, writing the default image\n", slot);
    writeEeprom(slot, Edid::defaultImage(slot).data());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return readEeprom(slot, image) && Edid::baseBlockValid(image);
}

bool tarvosource::edidCheck() {
    // This runs only when the setting is "Once". After a complete pass the setting becomes
    // "Never", both in memory and in the saved configuration, so later resets skip the check.
    if (g_check_edid != "Once") return true;
    for (int slot = 0; slot < kSlots; ++slot) {
        // Slots whose readable bit is already clear are skipped; the constructor sets these bits
        // for slots 0..3.
        if (!(ServiceArea::get(ServiceArea::kEdidStatus) & (1 << slot))) continue;
        bool good = checkSlotEdid(slot);
        // A failure clears the slot's bit. The retry after the next reset therefore skips that
        // slot, and the check can then complete.
        ServiceArea::setBits(ServiceArea::kEdidStatus, static_cast<uint8_t>(1 << slot), good);
        if (!good) {
            writeLogMsg(2, QString("EDID memory of input slot %1 cannot be repaired").arg(slot));
            writeExpander(0x01);
            return false;
        }
    }
    writeExpander(0x01);
    g_check_edid = "Never";
    ConfigEngine::pInstance()->write_config_variant(ConfigItem::EDIDCheck, "Never");
    Utils::system_mutex("sync");
    return true;
}

bool tarvosource::Set_Custom_HDMI_EDID(int width, int height, int refresh, int slot) {
    // Slots outside 0..kSlots-1 are refused without touching edid_.
    if (slot < 0 || slot >= kSlots) return false;
    return Edid::setCustomTiming(edid_[slot], width, height, refresh, slot);
}

void tarvosource::writeCustomEdids() {
    for (int slot = 0; slot < kSlots; ++slot) {
        {
            QMutexLocker lock(&Utils::_system_mutex);
            // Only slots that are changed and not yet written go on. The lock ends with this
            // block, before the slow memory work.
            if (!edidChanged_[slot] || edidWritten_[slot]) continue;
        }
        const ImageMap::Timing timing = ImageMap::edidTiming(slot);
        // These are live image words, not the snapshot that watchEdidSettings compared.
        int w = imageWord(timing.width), h = imageWord(timing.height),
            r = imageWord(timing.refresh);
        if (!Set_Custom_HDMI_EDID(w, h, r, slot)) {
            // Nothing a source could use: keep what the memory holds.
            writeLogMsg(2, QString("EDID timing %1x%2@%3 for input slot %4 refused")
                               .arg(w)
                               .arg(h)
                               .arg(r)
                               .arg(slot));
            QMutexLocker lock(&Utils::_system_mutex);
            // For a refused timing, changed is cleared and written stays false, so sourcecheck
            // does not restart the receiver.
            edidChanged_[slot] = false;
            continue;
        }
        // written is set afterwards whether or not the write or the compare succeeded; differences
        // are only printed.
        if (writeEeprom(slot, edid_[slot].data())) debugPrint("\n write eeprom ok !!! %d\n", slot);
        uint8_t back[256] = {};
        bool read = readEeprom(slot, back);
        debugPrint("\n start to compare edid");
        // If the read-back failed, every one of the 256 bytes is reported.
        for (int i = 0; i < 256; ++i)
            if (!read || back[i] != edid_[slot][i])
                debugPrint("\n compare error %d,%d,%d!!!\n", i, edid_[slot][i], back[i]);
        debugPrint("\n over to compare edid");
        QMutexLocker lock(&Utils::_system_mutex);
        edidWritten_[slot] = true;
    }
}

// A new custom timing in the parameter image (a page, a PC tool or a user
// mode) goes to the slot's memory.
void tarvosource::watchEdidSettings() {
    KelRamPara* ram = KelRamPara::p_kelrampara_config;
    if (!ram) return;
    // A single snapshot keeps a slot's width, height and refresh from coming from different
    // moments.
    const ParamImage image = ram->snapshot();  // all slots' words at one instant
    for (int slot = 0; slot < kSlots; ++slot) {
        const ImageMap::Timing timing = ImageMap::edidTiming(slot);
        const uint16_t now[3] = {static_cast<uint16_t>(image.get(timing.width)),
                                 static_cast<uint16_t>(image.get(timing.height)),
                                 static_cast<uint16_t>(image.get(timing.refresh))};
        // Example: a slot's width word going from 1920 to 1280 compares unequal and requests an
        // update. The first call only records the words.
        bool changed = edidWordsTaken_ && std::memcmp(now, edidWords_[slot], sizeof now) != 0;
        std::memcpy(edidWords_[slot], now, sizeof now);
        if (changed) request_edid_update(slot);
    }
    edidWordsTaken_ = true;
}

// ---------------------------------------------------------------- running pass

bool tarvosource::selectSlot(int slot) {
    // The switch gets the slot's bit, with the slot masked to 0..3. kEdidStatus bit 5 (0x20)
    // follows whether the switch accepted the write.
    bool ok = bus_->writeRaw(kSwitchSelect, kSlotBits[slot & 3]);
    ServiceArea::setBits(ServiceArea::kEdidStatus, 0x20, ok);
    return ok;
}

bool tarvosource::writeExpander(uint8_t value) {
    // selection_ is ORed into every expander write, so the source-selection lines survive slot and
    // memory operations.
    return bus_->writeRaw(kExpander, static_cast<uint8_t>(value | selection_));
}

// Hot-plug requests: bit 4/5 port 0 low/high, bit 6/7 port 1 low/high.
static void hotPlugRequests(ite6805_sys& chip, uint8_t bits) {
    for (int port = 0; port < 2; ++port) {
        // Low is handled before high. Example: bits 0x30 drop port 0 and then raise it again in
        // one call.
        if (bits & (0x10 << (2 * port))) chip.iTE6805_Set_HPD_Ctrl(port, false);
        if (bits & (0x20 << (2 * port))) chip.iTE6805_Set_HPD_Ctrl(port, true);
    }
}

void tarvosource::serviceIte6805(uint8_t bits) {
    if (!bits) return;
    // Assert comes before release, so a request of 0x03 pulses the reset within a single call.
    if (bits & 0x01) setPad(kIte6805ResetPad, kPadAsserted);
    if (bits & 0x02) setPad(kIte6805ResetPad, kPadReleased);
    if (bits & 0xF0) {
        // Slot 3 is selected before the hot-plug writes go to the iTE6805.
        selectSlot(3);
        hotPlugRequests(ite6805, bits);
    }
}

void tarvosource::serviceSources(uint8_t bits) {
    if (!bits) return;
    // Bits 0..1 act on the IT6602 reset pad and bits 2..3 on the iTE6805 pad. Assert is checked
    // before release, as in serviceIte6805.
    if (bits & 0x01) setPad(kIt6602ResetPad, kPadAsserted);
    if (bits & 0x02) setPad(kIt6602ResetPad, kPadReleased);
    if (bits & 0x04) {
        setPad(kIte6805ResetPad, kPadAsserted);
        selectSlot(3);
        ite6805.iTE6805_ClearEvents();
    }
    if (bits & 0x08) setPad(kIte6805ResetPad, kPadReleased);
    if (bits & 0xF0) {
        selectSlot(3);
        hotPlugRequests(ite6805, bits);
    }
}

void tarvosource::applyRecheck() {
    uint8_t sel = 0;
    KelRamPara* ram = KelRamPara::p_kelrampara_config;
    // With no image loaded, an empty image is used and the selection stays 0.
    const ParamImage image = ram ? ram->snapshot() : ParamImage();
    const int win = static_cast<int>(image.get(ImageMap::kSelectedWindow));
    // Selection bits are used only for a window number below the window count whose sound word has
    // bit 15 set. Otherwise the selection lines are cleared.
    if (ram && win < ImageMap::kWindowCount && (image.get(ImageMap::window(win).sound) & 0x8000)) {
        int isCrop = 0, cropIndex = 0;
        sel = selectionBits(KelRamPara::KelGetImageSource(image, win, isCrop, cropIndex));
    }
    selection_ = sel;
    // The recheck flag is cleared only when the expander write succeeds, so a failed write is
    // retried on the next pass.
    if (writeExpander(0x01)) recheck_sources = 0;
}

void tarvosource::runPulse() {
    // exchange consumes the request exactly once. A request that arrives while a pulse is running
    // is dropped.
    if (pulseRequested_.exchange(false) && !pulseRunning_) {
        setPad(kPulsePad, kPadAsserted);
        pulseStamp_ = G_timeTicks;
        pulseRunning_ = true;
    }
    // The pad is released once more than kPulseTicks ticks have passed, which is at the earliest
    // on a later pass.
    if (pulseRunning_ && Utils::getTimeSpace(pulseStamp_) > kPulseTicks) {
        setPad(kPulsePad, kPadReleased);
        pulseRunning_ = false;
    }
}

void tarvosource::sourcecheck() {
    // Service requests are handled before the slots are stepped.
    serviceSources(ServiceArea::take(ServiceArea::kSourceService));
    for (int slot = 0; slot < kSlots; ++slot) {
        if (!(sourceMask_ & kSlotBits[slot])) continue;
        selectSlot(slot);
        bool reread = false;
        {
            QMutexLocker lock(&Utils::_system_mutex);
            // Restart happens only after the memory was written, so the receiver reads the new
            // EDID.
            if (edidChanged_[slot] && edidWritten_[slot]) {
                edidChanged_[slot] = false;
                reread = true;
            }
        }
        if (slot == 3) {
            if (reread) {
                // Hot-plug on port 0 is dropped and the chip re-initialised before the state
                // machine steps again.
                ite6805.iTE6805_Set_HPD_Ctrl(0, false);
                ite6805.ite6805_sys_reset_init();
            }
            ite6805.iTE6805_FSM(0);
            continue;
        }
        // Sending the slot back to state 0 repeats identification and reset.
        if (reread) rxState_[slot] = 0;
        switch (rxState_[slot].load()) {
            case 0:
                // The slot stays in state 0 and retries on every pass until the chip identifies
                // itself.
                if (it6602.IT6602_fsm_init(slot)) rxState_[slot] = 1;
                break;
            case 1:
                it6602.IT6602_fsm_init_1(slot);
                rxState_[slot] = 2;
                break;
            default:
                it6602.IT6602_fsm(slot);
                // A receiver that went away is looked for again from the start.
                if (!it6602.answering(slot)) rxState_[slot] = 0;
                break;
        }
    }
}

// ---------------------------------------------------------------- board bring-up

// The video bridge needs no register set-up on this board: it is ready once
// the receivers are out of reset.
void tarvosource::s5p210_setup(int mode) {
    // mode is only printed.
    bridgeReady_ = true;
    debugPrint("\n s5p210 set-up, mode %d\n", mode);
}

int tarvosource::cdce913_setup(int mode) {
    // 10.8 MHz from the 27 MHz crystal: divider and PLL bypass settings.
    static const uint8_t table[][2] = {{0x02, 0xB4}, {0x03, 0x02}, {0x04, 0x02}, {0x05, 0x00},
                                       {0x06, 0x40}, {0x14, 0xED}, {0x16, 0x05}, {0x17, 0x05}};
    constexpr uint8_t kCdce913 = 0xCA;
    bool ok = true;
    for (const auto& r : table)
        ok = bus_ && bus_->i2c_write(0, kCdce913, r[0] | 0x80, &r[1], 1) && ok;
    if (ok)
        debugPrint("\n start to write cdce913 10.8M OK!! ,,index = %#x \n", mode);
    else
        debugPrint("\n start to write cdce913 10.8M error ,index = %#x !! \n", mode);
    // Returns 0 when every write succeeded and 1 otherwise.
    return ok ? 0 : 1;
}

void tarvosource::it66121_sdi_enable() {
    // State 0 programs the two SDI controls. State 1 tests the chip until it answers, counting
    // failures. State 2 initialises it, and later states run its loop.
    switch (sdiState_) {
        case 0:
            it66121.fpga(it66121_sys::kSdiControl0, 0x10);
            it66121.fpga(it66121_sys::kSdiControl1, 1);
            sdiState_ = 1;
            break;
        case 1:
            // The presence bit follows every test result, so a missing chip keeps the machine in
            // state 1.
            if (it66121.IT66121_Test()) {
                ServiceArea::setBits(ServiceArea::kChipPresence, 0x02, true);
                sdiState_ = 2;
            } else {
                ServiceArea::setBits(ServiceArea::kChipPresence, 0x02, false);
                ++sdiFailures_;
            }
            break;
        case 2:
            it66121.IT66121_init();
            sdiState_ = 3;
            break;
        default:
            it66121.HDMITX_DevLoopProc();
            break;
    }
}
