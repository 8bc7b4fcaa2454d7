// The command mailbox: the PC tool writes a command into MCU_RAM_CMD and
// sets bit 2 of register 2; the command is checked whole before anything is
// run, stored or erased. The stored records keep the same layout.
#include <cstring>
#include <vector>

#include "core/log_msg.h"
#include "ledout/fpga_manage.h"
#include "ledout/led_services.h"

namespace {

// Bytes 6-7 hold the payload length, little-endian; the payload begins at kHeaderSize.
constexpr size_t kLengthAt = 6;
constexpr size_t kModeAt = 8;
constexpr size_t kLevelAt = 9;

size_t payloadLength(const uint8_t* command) {
    return static_cast<size_t>(command[kLengthAt] | (command[kLengthAt + 1] << 8));
}

// True for every mode except the two level modes; only sixteenths tables have their values limited
// to 1..16.
bool sixteenths(uint8_t mode) {
    return mode != led_services::kHandLevel && mode != led_services::kTableLevel;
}

bool level16(uint8_t level) { return level >= 1 && level <= 16; }

}  // namespace

bool led_services::checkCommand(const uint8_t* c, size_t size, QString* why) {
    auto refuse = [why](const QString& reason) {
        if (why) *why = reason;
        return false;
    };
    if (size < kHeaderSize) return refuse("no command header");
    const size_t n = payloadLength(c);
    // The length must fit both the mailbox and the bytes actually given. For example, length bytes
    // 0x31 0x00 mean 49 payload bytes after the header.
    if (n + kHeaderSize > static_cast<size_t>(kMailboxSize))
        return refuse(QString("length %1 runs past the mailbox").arg(n));
    if (n + kHeaderSize > size) return refuse(QString("length %1 runs past the record").arg(n));
    const size_t end = kHeaderSize + n;  // bytes of the command that are there
    switch (c[1]) {
        case kSetDate: {
            if (n < static_cast<size_t>(BoardTime::kDateBytes)) return refuse("date too short");
            QString reason;
            // A date is accepted only when BoardTime::dateCommand returns a non-empty result;
            // otherwise its reason is passed on.
            if (BoardTime::dateCommand(c + kHeaderSize, &reason).isEmpty()) return refuse(reason);
            return true;
        }
        case kSchedule:
            if (c[2] == kErase) return true;  // nothing of the payload is used
            return OnOffSchedule::check(c, end, why);
        case kBrightness: {
            if (n < 1) return refuse("brightness command without a mode");
            const uint8_t mode = c[kModeAt];
            // Hand modes need one level byte, and only the sixteenths mode limits it to 1..16.
            if (mode == kHandSixteenths || mode == kHandLevel) {
                if (n < 2) return refuse("hand brightness without a level");
                if (mode == kHandSixteenths && !level16(c[kLevelAt]))
                    return refuse(QString("level %1 is not 1..16").arg(c[kLevelAt]));
            } else if (mode == kTableSixteenths || mode == kTableLevel) {
                // Table modes need the mode byte plus one level per half hour; level-mode tables
                // are taken unchecked.
                if (n < 1u + kHalfHours) return refuse("half-hour table shorter than 48 levels");
                for (int i = 0; i < kHalfHours && sixteenths(mode); ++i)
                    if (!level16(c[kLevelAt + i]))
                        return refuse(QString("half-hour %1 has level %2, not 1..16")
                                          .arg(i)
                                          .arg(c[kLevelAt + i]));
            }
            // Modes other than the hand and table modes pass with only the mode byte.
            return true;
        }
        default:
            return refuse(QString("unknown command %1").arg(c[1]));
    }
}

void led_services::Dealwith_mcu_ram() {
    std::vector<uint8_t> command(kMailboxSize);
    {
        fpga_manage* f = fpga_manage::pInstance();
        std::lock_guard<std::recursive_mutex> lock(f->images_mutex);
        // The mailbox is copied under images_mutex so the command is taken whole; it is then
        // checked and run without that lock.
        std::memcpy(command.data(), fpga_manage::MCU_RAM_CMD, command.size());
    }
    // Byte 0 must equal kCommandPresent; otherwise the mailbox holds no command.
    if (command[0] != kCommandPresent) return;
    processCommand(command.data(), command.size());
}

bool led_services::processCommand(const uint8_t* command, size_t size) {
    QString why;
    // The check runs before mutex_ is taken, so a refused command changes nothing.
    if (!checkCommand(command, size, &why)) {
        writeLogMsg(2, "mailbox command refused: " + why);
        return false;
    }
    Lock lock(mutex_);
    return applyCommand(command);
}

// "Apply only" (byte 2 neither 0xAA nor 0x55) takes effect at once without
// touching the stored record.
bool led_services::applyCommand(const uint8_t* c) {
    fpga_manage* f = fpga_manage::pInstance();
    // The record length counts header plus payload, as bounded by checkCommand.
    const size_t stored = kHeaderSize + payloadLength(c);
    switch (c[1]) {
        case kSchedule:
            // Erase clears the loaded schedule and its record and sets kRegScheduleLoaded to 0.
            // Any other byte 2 loads the schedule, also stores it when byte 2 is kStore, and sets
            // the register to 1.
            if (c[2] == kErase) {
                schedule_.clear();
                eraseRecord(kScheduleRecord);
                f->write_to_register(kRegScheduleLoaded, 0xFF, 0, 0);
                return true;
            }
            schedule_.load(c, stored);
            if (c[2] == kStore) storeRecord(kScheduleRecord, c, stored);
            f->write_to_register(kRegScheduleLoaded, 0xFF, 1, 0);
            return true;
        case kBrightness: {
            const uint8_t mode = c[kModeAt];
            if (mode != kHandSixteenths && mode != kHandLevel) {
                if (c[2] == kStore) storeRecord(kBrightnessRecord, c, stored);
                if (c[2] == kErase) eraseRecord(kBrightnessRecord);
                // Stored or erased tables take effect through reload_; an apply-only table goes
                // straight to Brightness_init.
                if (c[2] == kStore || c[2] == kErase)
                    reload_ = 1;
                else
                    Brightness_init(c);
                // The sensor failure count restarts at zero with each table command.
                sensorFailures_ = 0;
                return true;
            }
            // The level is shown in the mode it came with.
            mode_ = mode;
            setLevel(c[kLevelAt]);
            Brightness_hand_dealwith(false);
            // A hand level sent with kErase is applied but erases nothing.
            if (c[2] == kStore) {
                storeRecord(kBrightnessRecord, c, stored);
                reload_ = 1;
            }
            return true;
        }
        case kSetDate:
            BoardTime::setDate(c + kHeaderSize);
            return true;
        default:
            return false;
    }
}

void led_services::storeRecord(uint32_t address, const uint8_t* command, size_t size) {
    fpga_drv* drv = fpga_manage::pInstance()->drv();
    std::vector<uint8_t> buffer(4 + size);  // four bytes of working space first
    std::memcpy(buffer.data() + 4, command, size);
    // The whole sector holding address is erased first, so anything else in that sector is lost.
    // The record is then written with four bytes of room ahead of it.
    drv->FPGA_SPI_FLASH_VBYONE_ERASE(fpga_drv::kFlashA, address / fpga_drv::kSectorSize, 0, 1);
    drv->FPGA_SPI_FLASH_VBYONE_WRITE(fpga_drv::kFlashA, address, buffer.data(),
                                     static_cast<uint32_t>(size));
}

void led_services::eraseRecord(uint32_t address) {
    fpga_manage::pInstance()->drv()->FPGA_SPI_FLASH_VBYONE_ERASE(
        fpga_drv::kFlashA, address / fpga_drv::kSectorSize, 0, 1);
}

bool led_services::readRecord(uint32_t address, size_t size, std::vector<uint8_t>& out) {
    fpga_drv* drv = fpga_manage::pInstance()->drv();
    uint8_t marker = 0;
    // A record whose first byte is not kCommandPresent reads as absent.
    if (!drv->FPGA_SPI_FLASH_VBYONE_READ(fpga_drv::kFlashA, address, 1, &marker) ||
        marker != kCommandPresent)
        return false;
    out.assign(size, 0);
    // Succeeds only when the driver returns 1.
    return drv->FPGA_SPI_FLASH_VBYONE_READ(fpga_drv::kFlashA, address, static_cast<uint32_t>(size),
                                           out.data()) == 1;
}

// A stored record is taken only when it reads as a command that would have
// been accepted: a damaged sector changes nothing.
void led_services::record_onoff_time(int target) {
    fpga_manage* f = fpga_manage::pInstance();
    // Without a ready unit 0, the record is read only for target 2.
    if (!f->unitReady(0) && target != 2) return;
    std::vector<uint8_t> record;
    if (!readRecord(kScheduleRecord, kScheduleRecordRead, record)) return;
    QString why;
    // The record is read at a fixed size: its length field may claim more.
    const size_t n = std::min(payloadLength(record.data()), record.size() - kHeaderSize);
    Lock lock(mutex_);
    // A record is rejected unless byte 1 is kSchedule and schedule_.load accepts it; the register
    // is left untouched then.
    if (record[1] != kSchedule || !schedule_.load(record.data(), kHeaderSize + n, &why)) {
        writeLogMsg(2, "stored on/off times ignored: " + (why.isEmpty() ? "not a schedule" : why));
        return;
    }
    f->write_to_register(kRegScheduleLoaded, 0xFF, 1, 0);
    // The start-up blanking check runs only once; later calls just reload the schedule.
    if (scheduleTaken_) return;
    // The box starts inside an off time: the screen stays off until the next on time.
    scheduleTaken_ = true;
    TimeRealType now;
    IT8563WE_Get(&now);
    if (schedule_.stateAt(now) == OnOffSchedule::Says::Blanked) screenShown_ = false;
}

void led_services::record_bright_change() {
    fpga_manage* f = fpga_manage::pInstance();
    if (!f->unitReady(0)) return;
    std::vector<uint8_t> record;
    Lock lock(mutex_);
    // With no readable record, the brightness task stops at level 16.
    if (!readRecord(kBrightnessRecord, kBrightnessRecordRead, record)) {
        taskOn_ = false;
        setLevel(16);
        return;
    }
    const size_t n = std::min(payloadLength(record.data()), record.size() - kHeaderSize);
    // The clamped length is written back so checkCommand measures the record against the bytes
    // actually read.
    record[kLengthAt] = static_cast<uint8_t>(n);
    record[kLengthAt + 1] = 0;
    QString why;
    // A damaged or foreign record falls back to level 16, like a missing one.
    if (record[1] != kBrightness || !checkCommand(record.data(), record.size(), &why)) {
        writeLogMsg(2, "stored brightness ignored: " + (why.isEmpty() ? "not a brightness" : why));
        taskOn_ = false;
        setLevel(16);
        return;
    }
    Brightness_init(record.data());
}
