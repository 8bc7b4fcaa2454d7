// Brightness: the level in software register 64, the modes that set it and
// the one place that writes it to the sending card (register 6).
#include <unistd.h>

#include <QMutexLocker>
#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/global.h"
#include "core/image_map.h"
#include "core/kelrampara.h"
#include "core/utils.h"
#include "hal/chips/fpga_screen_regs.h"
#include "ledout/fpga_manage.h"
#include "ledout/led_services.h"

namespace {

constexpr uint8_t kMinRequestLevel = 15;
constexpr int kFlagByte = 256;  // bank-1 byte set whenever a level is written
constexpr uint16_t kController = 0xF000;
constexpr uint8_t kReadCardRam = 0x61;
constexpr size_t kSensorBlock = 128;
constexpr size_t kSensorValidAt = 49;
constexpr size_t kSensorLevelAt = 52;

// Port status bytes of the parameter image, four groups of four ports.
constexpr int kSensorStatus[4][4] = {
    {104, 106, 112, 114}, {562, 566, 570, 574}, {642, 646, 650, 654}, {658, 662, 666, 670}};

bool levelMode(uint8_t mode) {
    return mode == led_services::kHandLevel || mode == led_services::kTableLevel;
}

}  // namespace

uint8_t led_services::output(uint8_t mode, uint8_t level) {
    if (levelMode(mode)) return level;
    return static_cast<uint8_t>(level * 16 - 1);
}

uint8_t led_services::percentToLevel(uint32_t percent) {
    return static_cast<uint8_t>((std::min<uint32_t>(percent, 100) * 255 + 50) / 100);
}

uint32_t led_services::levelToPercent(uint8_t level) { return (level * 100u + 127) / 255; }

int led_services::halfHourIndex(int hour, int minute) {
    const int t = hour * 60 + minute;
    int index = t / 30;
    if (t >= 1440) index -= 1;
    return std::clamp(index, 0, kHalfHours - 1);
}

uint8_t led_services::level() const { return fpga_manage::pInstance()->MCU_REG_func[0][kRegLevel]; }

void led_services::setLevel(uint8_t v) {
    fpga_manage::pInstance()->write_to_register(kRegLevel, 0xFF, v, 0);
}

void led_services::Brightness_init(const uint8_t* record) {
    // A setting just taken is applied on the next idle pass.
    g_change.bri_time = G_timeTicks.load() - kTaskPeriodTicks;
    mode_ = record[8];
    lastHalfHour_ = 0xFF;
    force_ = false;
    taskOn_ = false;
    switch (mode_) {
        case kHandSixteenths:
        case kHandLevel:
            setLevel(record[9]);
            repeats_ = 0;
            taskOn_ = true;
            break;
        case kTableSixteenths:
        case kTableLevel:
            std::memcpy(halfHour_, record + 9, kHalfHours);
            taskOn_ = true;
            break;
        case kSensor:
            taskOn_ = true;
            break;
        default:
            break;  // no automatic brightness
    }
}

void led_services::Brightness_task() {
    if (Utils::getTimeSpace(g_change.bri_time) < kTaskPeriodTicks) return;
    g_change.bri_time = G_timeTicks.load();
    switch (mode_) {
        case kHandSixteenths:
        case kHandLevel:
            Brightness_hand_change();
            break;
        case kTableSixteenths:
        case kTableLevel:
            Brightness_time_change();
            break;
        case kSensor:
            Brightness_auto_change();
            break;
        default:
            break;
    }
}

// The card may have missed a write (a cable plugged late): the level is sent
// a few times more, then left alone.
void led_services::Brightness_hand_change() {
    if (force_) {
        force_ = false;
        repeats_ = 0;
    } else if (repeats_ >= kHandRepeats) {
        return;
    }
    Brightness_hand_dealwith(false);
    repeats_++;
}

void led_services::Brightness_time_change() {
    const int index = halfHourIndex(now_.hour, now_.minute);
    if (index == lastHalfHour_ && !force_) {
        if (repeats_ >= kSameHalfHourRepeats) return;
        Brightness_hand_dealwith(false);
        repeats_++;
        return;
    }
    setLevel(halfHour_[index]);
    Brightness_hand_dealwith(false);
    lastHalfHour_ = static_cast<uint8_t>(index);
    repeats_ = 0;
    force_ = false;
    Brightness_hand_dealwith(false);
}

void led_services::Brightness_auto_change() {
    Brightness_check_VMF();
    Brightness_read_VMF_value();
    Brightness_auto_filter();
    Brightness_hand_dealwith(false);
}

void led_services::Brightness_check_VMF() {
    const uint8_t* para = fpga_manage::pInstance()->MCU_RAM_PARA_func[0];
    sensorAddress_ = 0;
    sensorGroup_ = 0;
    for (int g = 0; g < 4 && !sensorAddress_; ++g)
        for (int i = 0; i < 4; ++i) {
            if (!para[kSensorStatus[g][i]]) continue;
            sensorAddress_ = static_cast<uint16_t>(0x4000 + 0x1000 * i);
            sensorGroup_ = static_cast<uint8_t>(g + 1);
            break;
        }
}

void led_services::Brightness_read_VMF_value() {
    if (!sensorAddress_) return;
    fpga_manage* f = fpga_manage::pInstance();
    uint8_t frame[19] = {static_cast<uint8_t>(sensorAddress_),
                         static_cast<uint8_t>(sensorAddress_ >> 8),
                         static_cast<uint8_t>(kController),
                         static_cast<uint8_t>(kController >> 8),
                         0x10,
                         0xBB,
                         0x03,
                         0x00,
                         0x00,
                         kReadCardRam,
                         0x00,
                         0x00,
                         0x00,
                         0x02,
                         static_cast<uint8_t>(kSensorBlock),
                         0x00,
                         0x00,
                         0x00,
                         0x00};
    frame[18] = Utils::BCC(frame, 18);
    int port = (sensorAddress_ >> 12) - 4;
    if (sensorGroup_ > 1) port += 4 * (sensorGroup_ - 1);
    f->card_reply_ready = 0;
    f->Send_to_port(frame, sizeof frame, port, 0);
    const uint32_t start = G_timeTicks;
    // A test may hold the clock: wall time bounds the wait too.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(kSensorWaitTicks * TickClock::kTickMs);
    while (Utils::getTimeSpace(start) < kSensorWaitTicks &&
           std::chrono::steady_clock::now() < deadline) {
        bool answered = false;
        bool good = false;
        // The links service the interrupt too: the reply is taken under their lock.
        pthread_mutex_lock(&f->passby_mutex);
        f->reg_IRQ_Dealwith(0, 0);
        if (f->card_reply_ready) {
            f->card_reply_ready = 0;
            answered = true;
            good = f->card_reply[0] == kReadCardRam && f->card_reply[1] == 0;
            if (good) std::memcpy(sensorBlock_, f->card_reply + 2, kSensorBlock);
        }
        pthread_mutex_unlock(&f->passby_mutex);
        if (good) {
            sensorFresh_ = true;
            return;
        }
        if (answered) f->MCU_REG_func[0][kRegBadReplies]++;
        ::usleep(1000);
    }
    sensorFailures_++;
}

void led_services::Brightness_auto_filter() {
    fpga_manage* f = fpga_manage::pInstance();
    if (sensorFresh_ && sensorBlock_[kSensorValidAt] == 0xFF) {
        int v = level();
        const int target = sensorBlock_[kSensorLevelAt];
        if (v < target) v++;
        if (v > target) v--;
        setLevel(static_cast<uint8_t>(std::clamp(v, 1, 16)));
    }
    sensorFresh_ = false;
    if (sensorFailures_ >= kSensorFailureLimit) {
        // A silent sensor: full brightness rather than a dark screen.
        for (int u = 0; u < fpga_manage::kUnits; ++u) f->write_to_register(kRegLevel, 0xFF, 16, u);
        sensorFailures_ = 0;
    }
}

int led_services::Brightness_hand_dealwith(bool request) {
    fpga_manage* f = fpga_manage::pInstance();
    const auto* regs = f->MCU_REG_func[0];
    uint8_t value = output(mode_, level());
    bool changed = false;
    // The percent this manager stored for the level it shows comes back as a
    // request: that one changes nothing.
    if (request && levelToPercent(value) != percentSeen_) {
        value = percentToLevel(percentSeen_);
        if (!levelMode(mode_)) value = std::max(value, kMinRequestLevel);
        mode_ = kHandLevel;
        setLevel(value);
        changed = true;
    }
    if (!regs[128] && !regs[144]) {
        // No port has a link: nothing to write to; the request is still kept.
        if (changed) rewriteBrightnessRecord(value);
        return 1;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(f->images_mutex);
        f->MCU_RAM_PARA_func[0][kFlagByte] = 1;
        fpga_manage::write_fpga_ram(f->MCU_RAM_PARA_func[0] + kFlagByte, kFlagByte, 1,
                                    fpga_manage::kParaBank, 0);
    }
    if (!request) showPercent(levelToPercent(value));
    f->write_to_register(fpga_screen::kBrightness, 0xFF, value, 0);
    f->write_to_register(3, 0x04, 0x04, 0);
    if (changed) rewriteBrightnessRecord(value);
    return 1;
}

// The level this manager settled on (mailbox, table, sensor) goes into the
// image as a percent, unless a newer percent is there that it has not
// handled yet: that one wins and is applied on the next cycle.
void led_services::showPercent(uint32_t percent) {
    if (percent == percentSeen_) return;
    KelRamPara* ram = KelRamPara::pInstance();
    const bool written = ram->edit([&](ParamImage& image) {
        if (image.get(ImageMap::kBrightness) != percentSeen_) return false;
        image.set(ImageMap::kBrightness, percent);
        return true;
    });
    if (!written) return;
    percentSeen_ = percent;
    ram->test_signal(1);
}

// A level set by hand on the panel or through the brightness percent is kept
// as an 8-bit hand level; the reload takes the manager to that mode.
void led_services::rewriteBrightnessRecord(uint8_t value) {
    uint8_t record[kBrightnessRecordRead] = {kCommandPresent, kBrightness, kStore, 0, 0, 0, 0x31, 0,
                                             kHandLevel};
    std::memset(record + 9, value, kHalfHours);
    storeRecord(kBrightnessRecord, record, sizeof record);
    reload_ = 1;
}

void led_services::adoptImagePercent() {
    Lock lock(mutex_);
    percentSeen_ = KelRamPara::pInstance()->get(ImageMap::kBrightness);
}

int led_services::followPercent() {
    if (!fpga_manage::pInstance()->get_fpga_status()) return 0;
    Lock lock(mutex_);
    const uint32_t percent = KelRamPara::pInstance()->get(ImageMap::kBrightness);
    if (percent == percentSeen_) return 0;
    percentSeen_ = percent;
    return Brightness_hand_dealwith(true);
}

void led_services::restoreOutput() {
    fpga_manage* f = fpga_manage::pInstance();
    Lock lock(mutex_);
    f->write_to_register(fpga_screen::kBrightness, 0xFF, output(mode_, level()), 0);
    f->write_to_register(3, 0x04, 0x04, 0);
    f->SCREEN_fpgactrl_status(screenShown_ ? 1 : 0);
}
