/*
 * Singleton holding the screen's brightness, clock and on/off state behind one recursive mutex,
 * plus the manager thread's periodic duties. Record_Time_Deal refreshes the cached clock reading
 * from the RTC at most every kTimePeriodTicks. scheduleDuty passes that reading to the on/off
 * schedule once register 66 reports a loaded schedule. Extension_function handles a pending reload
 * before the brightness task. Other threads raise the atomic flags reload_ and recordTiming_
 * without taking the lock, and ticksToNextDuty returns 0 while either is set, so the manager wakes
 * at once.
 */
#include "ledout/led_services.h"

#include <algorithm>
#include <cstring>

#include "core/global.h"
#include "core/utils.h"
#include "ledout/clock_record_run.h"
#include "ledout/fpga_manage.h"
#include "ledout/led_state.h"

led_services& led_services::instance() {
    static led_services* services = new led_services();  // never destroyed, as the managers
    return *services;
}

// Every half-hour level starts at 0x0F, the same value reset restores.
led_services::led_services() { std::memset(halfHour_, 0x0F, sizeof halfHour_); }

void led_services::reset() {
    Lock lock(mutex_);
    mode_ = 0xFF;
    taskOn_ = false;
    lastHalfHour_ = 0xFF;
    repeats_ = 0;
    force_ = false;
    std::memset(halfHour_, 0x0F, sizeof halfHour_);
    sensorAddress_ = 0;
    sensorGroup_ = 0;
    sensorFailures_ = 0;
    std::memset(sensorBlock_, 0, sizeof sensorBlock_);
    sensorFresh_ = false;
    schedule_ = OnOffSchedule();
    scheduleTaken_ = false;
    screenShown_ = true;
    now_ = TimeRealType();
    timeRead_ = false;
    reload_ = 0;
    recordTiming_ = 0;
    // Taken last, after the other fields are back to power-on values, so whatever percent the
    // image holds now counts as already seen.
    adoptImagePercent();
}

led_services::State led_services::state() {
    Lock lock(mutex_);
    State s;
    s.mode = mode_;
    s.taskOn = taskOn_;
    s.lastHalfHour = lastHalfHour_;
    s.repeats = repeats_;
    s.force = force_;
    s.sensorAddress = sensorAddress_;
    s.sensorGroup = sensorGroup_;
    s.sensorFailures = sensorFailures_;
    std::memcpy(s.halfHour, halfHour_, sizeof halfHour_);
    s.now = now_;
    s.scheduleEntries = schedule_.count();
    s.percentSeen = percentSeen_;
    s.screenShown = screenShown_;
    return s;
}

void led_services::setTime(const TimeRealType& now) {
    Lock lock(mutex_);
    now_ = now;
    timeRead_ = true;
    timeTick_ = G_timeTicks;
}

void led_services::Record_Time_Deal() {
    // exchange(0) tests and clears the request in one step, so a request raised again during the
    // call is kept for the next cycle.
    if (recordTiming_.exchange(0)) clock_record_run::instance().dealwith_record_timing();
    {
        Lock lock(mutex_);
        // Example: a reading stored at tick 1000 is reused until tick 1026. The lock is dropped
        // before the RTC read so other threads are not held up by it.
        if (timeRead_ && Utils::getTimeSpace(timeTick_) < kTimePeriodTicks) return;
    }
    TimeRealType now;
    IT8563WE_Get(&now);
    // Re-locked only to store the reading; a setTime made during the read is overwritten.
    Lock lock(mutex_);
    now_ = now;
    timeRead_ = true;
    timeTick_ = G_timeTicks;
}

void led_services::Extension_function() {
    if (reload_.exchange(0)) record_bright_change();
    Lock lock(mutex_);
    if (taskOn_) Brightness_task();
}

void led_services::scheduleDuty() {
    Lock lock(mutex_);
    if (!timeRead_) return;
    // Nothing fires before the first time reading or while the loaded flag is not 1.
    if (fpga_manage::pInstance()->MCU_REG_func[0][kRegScheduleLoaded] == 1) dealwith_onoff();
}

void led_services::dealwith_onoff() {
    // setScreen locks again while scheduleDuty already holds the lock, which the recursive mutex
    // allows.
    schedule_.run(now_, [this](int status) { setScreen(status == 1); });
}

bool led_services::setScreen(bool shown) {
    Lock lock(mutex_);
    screenShown_ = shown;
    fpga_manage* f = fpga_manage::pInstance();
    // The wanted state is recorded before the readiness test, so it is not lost while the card is
    // still coming up.
    if (!f->unitReady(0) || f->power_up_step[0] != fpga_manage::kBringUpDone) return false;
    f->SCREEN_fpgactrl_status(shown ? 1 : 0);
    return true;
}

bool led_services::screenShown() {
    Lock lock(mutex_);
    return screenShown_;
}

uint32_t led_services::ticksToNextDuty() {
    auto dueIn = [](uint32_t since, uint32_t period) {
        const uint32_t passed = Utils::getTimeSpace(since);
        return passed >= period ? 0 : period - passed;
    };
    // Read without the lock: either pending flag means work is due now.
    if (reload_ || recordTiming_) return 0;
    Lock lock(mutex_);
    uint32_t next = timeRead_ ? dueIn(timeTick_, kTimePeriodTicks) : 0;
    // Example: the clock is due in 10 ticks, and the brightness task last ran 200 ticks ago, so it
    // is due in 800; the result is 10.
    if (taskOn_) next = std::min(next, dueIn(g_change.bri_time, kTaskPeriodTicks));
    return next;
}
