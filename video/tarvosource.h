#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "video/edid.h"
#include "video/hdmi_report.h"
#include "video/it66121_sys.h"
#include "video/ite6805_sys.h"
#include "video/tarvo_it6602.h"

class Drv_I2C0;
namespace hal {
class RegisterWindow;
}

// The input-source detector: owns the four receiver slots, keeps their EDID
// memories right, sequences the receivers' reset and runs their state
// machines in its own thread.
class tarvosource {
public:
    static tarvosource* pInstance();
    static tarvosource* p_tarvosource;

    static constexpr int kSlots = 4;

    // Thread states: reset held, reset wait, reset released, settle wait,
    // EDID check, running.
    enum State { kHoldReset = 0, kResetWait, kRelease, kSettle, kEdidCheck, kRunning };

    // I2C addresses (8-bit) of the input side.
    static constexpr uint8_t kSwitchProbe = 0xE0, kSwitchSelect = 0xEE, kExpander = 0x40,
                             kEeprom = 0xA0;
    // Switch channel and expander bit of each slot.
    static constexpr uint8_t kSlotBits[kSlots] = {0x02, 0x04, 0x08, 0x20};
    // SoC pad lines (register window offsets): receiver resets and the pulse line.
    static constexpr uint32_t kIt6602ResetPad = 0x207940, kIte6805ResetPad = 0x207944,
                              kPulsePad = 0x002848;

    tarvosource();
    ~tarvosource();  // stops the thread (tests; the device never destroys it)

    // Opens the bus, takes the source-enable mask and starts the thread;
    // 0 on success, 255 when the thread cannot be created.
    int initialize();
    void stop();

    // Requests from other threads.
    std::atomic<uint8_t> recheck_sources{0};
    // New custom EDID timing for `slot` in the parameter image: write it to
    // the slot's memory and make the source read it again.
    void request_edid_update(int slot);
    void request_pulse();

    // Receiver report of device 0..4 (see hdmi_report.h); false for another number.
    bool get_hdmi_info(int device, HDMI_INFO& out) const { return reports_.get(device, out); }
    HdmiReports& reports() { return reports_; }

    int thread_state() const;
    int receiver_state(int slot) const { return rxState_[slot & 3].load(); }
    uint8_t expander_selection() const { return selection_.load(); }
    // Number of passes of the running state (tests wait on it).
    uint64_t passes() const { return passes_.load(); }

    // EDID helpers.
    static uint8_t CalcSum4LCD(uint8_t seed, const uint8_t* data, int length) {
        return Edid::sum(seed, data, length);
    }
    // Puts a custom timing into the slot's image (both descriptors, checksum).
    bool Set_Custom_HDMI_EDID(int width, int height, int refresh, int slot);
    const Edid::Image& edid_image(int slot) const { return edid_[slot & 3]; }

    // Board bring-up helpers.
    void s5p210_setup(int mode);
    int cdce913_setup(int mode);
    void it66121_sdi_enable();
    int sdi_state() const { return sdiState_; }

    // The chips.
    tarvo_it6602 it6602{reports_};
    ite6805_sys ite6805{reports_};
    it66121_sys it66121;

    // One pass of the per-slot state machines.
    void sourcecheck();

private:
    void checksourceThread();
    // Runs one step of the thread; returns the milliseconds to wait.
    int step();
    void enterState(int state);
    bool receiversSettled() const;
    bool edidCheck();
    bool checkSlotEdid(int slot);
    bool readEeprom(int slot, uint8_t* out);
    bool writeEeprom(int slot, const uint8_t* image);
    void writeCustomEdids();
    void watchEdidSettings();
    bool writeExpander(uint8_t value);
    void serviceIte6805(uint8_t bits);
    void serviceSources(uint8_t bits);
    void applyRecheck();
    void runPulse();
    bool selectSlot(int slot);
    void setPad(uint32_t offset, uint32_t value);
    void wakeUp();

    std::unique_ptr<Drv_I2C0> bus_;
    std::unique_ptr<hal::RegisterWindow> pads_;
    HdmiReports reports_;

    // Guarded by Utils::_system_mutex.
    bool edidChanged_[kSlots] = {};
    bool edidWritten_[kSlots] = {};
    bool present_[kSlots] = {};
    Edid::Image edid_[kSlots];
    uint16_t edidWords_[kSlots][3] = {};  // custom timings last seen in the image
    bool edidWordsTaken_ = false;

    std::atomic<int> rxState_[kSlots] = {};
    uint8_t sourceMask_ = 0xFF;
    int state_ = kHoldReset;  // guarded by Utils::_source_init_mutex
    uint32_t stamp_ = 0;
    std::atomic<uint8_t> selection_{0};
    std::atomic<bool> pulseRequested_{false};
    bool pulseRunning_ = false;
    uint32_t pulseStamp_ = 0;
    bool bridgeReady_ = false;
    std::atomic<int> sdiState_{0};
    int sdiFailures_ = 0;
    std::atomic<uint64_t> passes_{0};

    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool woken_ = false;  // a request came in: run the next pass now
    std::thread thread_;
};
