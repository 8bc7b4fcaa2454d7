#pragma once
#include <QString>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "ledout/board_time.h"
#include "ledout/onoff_schedule.h"

class fpga_manage;

// The LED screen's brightness (by hand, from a table of 48 half-hour levels
// or from a light sensor on a function card), its daily on/off times, and the
// command mailbox through which the PC tool sets them and the date. Commands
// and settings are stored in the sending card's flash and reloaded at start.
// The manager thread runs the duties; the mailbox is processed in the thread
// that wrote register 2. One lock keeps the two apart.
class led_services {
public:
    // Mailbox layout (MCU_RAM_CMD) and the stored records, which keep it.
    static constexpr int kMailboxSize = 1024;
    static constexpr int kHeaderSize = 8;
    static constexpr uint8_t kCommandPresent = 0xAA;
    static constexpr uint8_t kStore = 0xAA;
    static constexpr uint8_t kErase = 0x55;
    enum Command : uint8_t { kSetDate = 1, kSchedule = 2, kBrightness = 3 };
    static constexpr uint32_t kScheduleRecord = 0x30E000;
    static constexpr uint32_t kBrightnessRecord = 0x30F000;
    static constexpr size_t kScheduleRecordRead = 50;
    static constexpr size_t kBrightnessRecordRead = 57;

    // Modes of a brightness command (byte 8).
    static constexpr uint8_t kHandSixteenths = 0;
    static constexpr uint8_t kHandLevel = 16;
    static constexpr uint8_t kTableSixteenths = 1;
    static constexpr uint8_t kTableLevel = 17;
    static constexpr uint8_t kSensor = 2;
    static constexpr int kHalfHours = 48;

    // Software registers of FPGA A's shadow.
    static constexpr int kRegLevel = 64;
    static constexpr int kRegScheduleLoaded = 66;
    static constexpr int kRegBadReplies = 85;

    static constexpr uint32_t kTaskPeriodTicks = 1000;
    static constexpr uint32_t kTimePeriodTicks = 26;
    static constexpr uint32_t kSensorWaitTicks = 35;
    static constexpr int kSensorFailureLimit = 10;
    static constexpr int kHandRepeats = 5;
    static constexpr int kSameHalfHourRepeats = 2;

    static led_services& instance();

    // ---- pure rules ----
    // What register 6 gets for `level` in `mode`.
    static uint8_t output(uint8_t mode, uint8_t level);
    // Half-hour of the day, 0..47.
    static int halfHourIndex(int hour, int minute);
    // The brightness percent (0-100) and the 8-bit level, rounded both ways:
    // every percent comes back as itself.
    static uint8_t percentToLevel(uint32_t percent);
    static uint32_t levelToPercent(uint8_t level);
    // Checks a command (mailbox layout, `size` bytes available). false, with
    // the reason, for anything that must not be acted on.
    static bool checkCommand(const uint8_t* command, size_t size, QString* why);

    // ---- the mailbox (any thread) ----
    // Processes the command in MCU_RAM_CMD when byte 0 is 0xAA.
    void Dealwith_mcu_ram();
    // Processes `command` as the mailbox would (tests, and Dealwith_mcu_ram).
    // false when it was refused (with a log line): nothing stored, nothing run.
    bool processCommand(const uint8_t* command, size_t size);

    // ---- start-up: the stored records (manager thread) ----
    void record_onoff_time(int target);
    void record_bright_change();

    // ---- the manager thread's duties ----
    // Refreshes the current time at most every 26 ticks; marks the run-time
    // record after a date change.
    void Record_Time_Deal();
    // Brightness reload, brightness task and on/off check of the idle cycle.
    void Extension_function();
    // The brightness percent of the parameter image as this manager last
    // handled it: taken at start, so what the image holds then is no request.
    void adoptImagePercent();
    // The percent changed since (the panel, the PC, a user mode): applied
    // as a hand level while the sending card runs. 1 when applied.
    int followPercent();
    // Shown or blanked, as the screen-off word or the on/off times last
    // said: written at once when the sending card is loaded, and again by
    // every bring-up. false when it waits for the card.
    bool setScreen(bool shown);
    bool screenShown();
    // Bring-up, before the card's output runs: the level and the screen
    // state it had, so a restarted card neither flashes full brightness nor
    // lights a screen that is off.
    void restoreOutput();
    // The on/off times, looked at on every manager cycle whatever else runs.
    void scheduleDuty();
    // Ticks until the next duty is due (for the manager's wait).
    uint32_t ticksToNextDuty();

    // Asked by a date change in another thread; done by the manager thread.
    void requestRecordTiming() { recordTiming_ = 1; }

    // ---- state, for the pages, the protocol and tests ----
    struct State {
        uint8_t mode = 0xFF;
        bool taskOn = false;
        uint8_t lastHalfHour = 0xFF;
        uint8_t repeats = 0;
        bool force = false;
        uint16_t sensorAddress = 0;
        uint8_t sensorGroup = 0;
        uint8_t sensorFailures = 0;
        uint8_t halfHour[kHalfHours];
        TimeRealType now;
        int scheduleEntries = 0;
        uint32_t percentSeen = 0;
        bool screenShown = true;
    };
    State state();
    void setTime(const TimeRealType& now);  // tests: the manager's current time
    // Back to power-on state (tests).
    void reset();

private:
    led_services();
    using Lock = std::lock_guard<std::recursive_mutex>;
    bool applyCommand(const uint8_t* command);
    void storeRecord(uint32_t address, const uint8_t* command, size_t size);
    void eraseRecord(uint32_t address);
    bool readRecord(uint32_t address, size_t size, std::vector<uint8_t>& out);
    void Brightness_init(const uint8_t* record);
    void Brightness_task();
    void Brightness_hand_change();
    void Brightness_time_change();
    void Brightness_auto_change();
    void Brightness_auto_filter();
    void Brightness_check_VMF();
    void Brightness_read_VMF_value();
    int Brightness_hand_dealwith(bool request);
    void rewriteBrightnessRecord(uint8_t level);
    void showPercent(uint32_t percent);
    void dealwith_onoff();
    uint8_t level() const;
    void setLevel(uint8_t v);

    std::recursive_mutex mutex_;
    uint8_t mode_ = 0xFF;
    bool taskOn_ = false;
    uint8_t lastHalfHour_ = 0xFF;
    uint8_t repeats_ = 0;
    bool force_ = false;
    uint8_t halfHour_[kHalfHours];
    uint16_t sensorAddress_ = 0;
    uint8_t sensorGroup_ = 0;
    uint8_t sensorFailures_ = 0;
    uint8_t sensorBlock_[128] = {};
    bool sensorFresh_ = false;
    OnOffSchedule schedule_;
    bool scheduleTaken_ = false;  // a stored schedule was loaded since start
    uint32_t percentSeen_ = 0;
    bool screenShown_ = true;
    TimeRealType now_;
    uint32_t timeTick_ = 0;
    bool timeRead_ = false;
    std::atomic<uint8_t> reload_{0};
    std::atomic<uint8_t> recordTiming_{0};
};
