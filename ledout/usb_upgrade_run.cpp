/*
 * Carries out a USB upgrade in the manager thread, one step of g_send_para[1] per call: step 0
 * opens the report and the update window, step 1 lists the packages, step 2 does the whole upgrade
 * at once and any later step closes the report and clears g_usb_grade. Each package is checked
 * whole before any child is written; children go to the application file, FPGA flash A or B, or
 * the scaler's font flash, each read back after writing. Percent is bytes against a total planned
 * from a first check of every package; finishPackage then starts the new FPGA logic and font, or
 * installs a new application and asks for a reboot.
 */
#include "ledout/usb_upgrade_run.h"

#include <unistd.h>

#include <QByteArray>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTime>
#include <algorithm>
#include <cstring>
#include <new>

#include "common/osd_font.h"
#include "core/app_install.h"
#include "core/atomic_file.h"
#include "core/global.h"
#include "core/kelrampara.h"
#include "core/log_msg.h"
#include "core/paths.h"
#include "core/timed_duties.h"
#include "core/update_indication.h"
#include "core/utils.h"
#include "ledout/fpga_manage.h"
#include "ledout/led_state.h"
#include "ledout/stick_package.h"
#include "ledout/upgrade_report.h"
#include "ledout/usb_upgrade.h"

namespace {

using namespace UpgradePackage;

constexpr uint32_t kSector = 4096;
// Eight sectors; eraseRule takes a block step where one starts on an eight-sector boundary and
// fits within the image.
constexpr uint32_t kBlock = 32768;
// Read through KelRamPara: when its low six bits are 63, font children are skipped.
constexpr int kFontLimitReg = 43;

// No zero padding: 9:05:03 reads "9:5:3".
QString clockText() {
    const QTime t = QTime::currentTime();
    return QString("%1:%2:%3").arg(t.hour()).arg(t.minute()).arg(t.second());
}

void syncAndWait(int ms) {
    Utils::system_mutex("sync");
    ::usleep(static_cast<useconds_t>(ms) * 1000);
}

// Two decimal digits packed in a byte: 0x24 gives 2 × 10 + 4 = 24.
uint8_t fromBcd(uint8_t v) { return static_cast<uint8_t>((v >> 4) * 10 + (v & 0x0F)); }

QString nameOf(const QString& path) { return QFileInfo(path).fileName(); }

QString versionText(const Version& v) { return QString::fromStdString(v.text()); }

}  // namespace

// ---- the step machine ----

void UsbUpgradeJob::usb_upgrade_deal() {
    // Each call runs one step and returns; step 2 holds the manager thread until every package is
    // done, and step 3 lands in default.
    switch (g_send_para[1]) {
        case 0:
            startTime_ = clockText();
            UpgradeReport::begin();
            UpgradeReport::note("downing ,Dont power off !! " + startTime_);
            // The window shows while the upgrade runs; one already shown stays.
            UpdateIndication::start();
            packages_.clear();
            g_send_para[1] = 1;
            break;
        case 1: {
            const int count = get_usb_file_list_path();
            debugPrint("\n usb_updata_list = %d \n", count);
            g_send_para[1] = 2;
            break;
        }
        case 2:
            usb_upgrade_main_deal();
            g_send_para[1] = 3;
            break;
        default: {
            const QString endTime = clockText();
            UpgradeReport::note("downing over " + startTime_ + "    " + endTime);
            UpgradeReport::finish();
            g_send_para[1] = 0;
            g_usb_grade = 0;  // the manager thread returns to its normal cycle
            UpdateIndication::end();
            KelRamPara::pInstance()->test_signal(104);
            break;
        }
    }
}

int UsbUpgradeJob::get_usb_file_list_path() {
    // The folder start() recorded, not the current setting.
    const QString folder = UsbUpgrade::progress().folder;
    QString why;
    packages_ = UsbUpgrade::packagesIn(folder, &why);
    if (packages_.isEmpty())
        UpgradeReport::note("No loaded file! (" + (why.isEmpty() ? folder : why) + ")", true);
    return packages_.size();
}

// ---- packages ----

uint64_t UsbUpgradeJob::plannedBytes() {
    // Opens and checks every package once ahead of the work; packages that do not open add
    // nothing, and only children that installs() accepts count.
    uint64_t total = 0;
    const QString folder = UsbUpgrade::progress().folder;
    for (const QString& path : packages_) {
        StickPackage package;
        if (!package.open(path, folder, nullptr)) continue;
        auto reader = [&](uint64_t offset, uint32_t length, uint8_t* out) {
            return package.read(offset, length, out);
        };
        const Checked c =
            check(package.size(), reader, Limits{kWorkBufferSize, fpga_drv::kFlashSize});
        for (const Entry& e : c.entries)
            if (installs(e.type)) total += e.length;
    }
    return total;
}

void UsbUpgradeJob::addProgress(uint64_t bytes) {
    written_ += bytes;
    // With nothing planned percent stays as it is; else for example 50 of 200 bytes gives 25.
    if (planned_) UpgradeReport::setPercent(static_cast<int>(written_ * 100 / planned_));
}

void UsbUpgradeJob::usb_upgrade_main_deal() {
    // Done flags hold for one whole upgrade, across all its packages.
    done_ = Done();
    buffer_.assign(kWorkBufferSize, 0);
    planned_ = plannedBytes();
    written_ = 0;
    UpgradeReport::setPercent(0);
    for (const QString& path : packages_)
        if (!processPackage(path)) break;
    debugPrint("\n downing_mcu = %#x ,downing_txc1 = %#x ,downing_osd = %#x\n", done_.app,
               done_.fpgaA, done_.font);
    finishPackage();
    // Swapping with an empty vector hands the work buffer's memory back.
    std::vector<uint8_t>().swap(buffer_);
    UpgradeReport::setItem(QString());
}

bool UsbUpgradeJob::processPackage(const QString& path) {
    std::fill(buffer_.begin(), buffer_.end(), 0);
    StickPackage package;
    QString why;
    if (!package.open(path, UsbUpgrade::progress().folder, &why)) {
        UpgradeReport::note("cannot open " + nameOf(path) + " (" + why + "): skipped", true);
        syncAndWait(100);
        // A package that does not open is skipped and the rest still go.
        return true;
    }
    auto reader = [&](uint64_t offset, uint32_t length, uint8_t* out) {
        return package.read(offset, length, out);
    };
    // The limits are the work buffer's size and the flash size; a package failing the check has
    // nothing written.
    const Checked c = check(package.size(), reader, Limits{kWorkBufferSize, fpga_drv::kFlashSize});
    syncAndWait(1);
    if (!c.ok) {
        UpgradeReport::note(
            nameOf(path) + " refused, nothing of it written: " + QString::fromStdString(c.problem),
            true);
        return true;
    }
    UpgradeReport::note(nameOf(path) + QString(": %1 children").arg(c.entries.size()));
    // The stick is looked for before every child; once it is gone no further child starts.
    for (size_t i = 0; i < c.entries.size() && package.present(); ++i) {
        const Entry& e = c.entries[i];
        if (!installs(e.type)) {
            // Nothing of it is written: no flush to wait for.
            UpgradeReport::note(
                QString("child %1 of type %2: not for this box, skipped").arg(i + 1).arg(e.type));
            continue;
        }
        syncAndWait(100);
        // Its outcome is kept in done_ and the report, not returned.
        processChild(package, c.header, e, c.fpgaHeaders[i]);
    }
    if (package.present()) return true;
    UpgradeReport::note(
        "the stick was pulled: the upgrade stops there, what was not written is "
        "left as it was",
        true);
    return false;
}

// Resizing may throw for a large length, reported as no memory; present() after the read rejects
// bytes from a stick pulled meanwhile.
bool UsbUpgradeJob::readImage(const StickPackage& package, uint64_t offset, uint32_t length,
                              std::vector<uint8_t>& out, const QString& what) {
    try {
        out.resize(length);
    } catch (const std::bad_alloc&) {
        UpgradeReport::note(what + QString(": no memory for its %1 bytes").arg(length), true);
        return false;
    }
    // Pulled now, nothing of this image is written; once read, it is written whole.
    if (!package.read(offset, length, out.data()) || !package.present()) {
        syncAndWait(100);
        UpgradeReport::note(what + ": the stick was pulled before it was read; nothing written",
                            true);
        return false;
    }
    return true;
}

// Registers 28 to 31 hold the installed version: 31 the year, 30 the month and 29 the date in BCD,
// 28 compared as it stands with fuc.
bool UsbUpgradeJob::fpgaVersionInstalled(int unit, const Version& v) {
    uint8_t reg[4] = {};  // registers 28..31
    for (int i = 0; i < 4; ++i) fpga_manage::read_fpga_register(28 + i, &reg[i], unit);
    return v.year == fromBcd(reg[3]) && v.month == fromBcd(reg[2]) && v.date == fromBcd(reg[1]) &&
           v.fuc == reg[0];
}

void UsbUpgradeJob::processChild(const StickPackage& package, const Header& header, const Entry& e,
                                 const FpgaHeader& fpga) {
    const QString what = childName(e.type);
    const QString version = versionText(e.version);
    // Only a versioned release is compared with what is installed; any other is always written.
    const bool versioned = header.publishType == kVersionedRelease;
    // A skipped child still counts its length as done, so percent can reach 100.
    auto skip = [&](const QString& why) {
        UpgradeReport::note(what + " " + version + ": " + why);
        addProgress(e.length);
    };
    switch (e.type) {
        case Application:
            if (header.controllerType != kControllerType) return skip("not for this controller");
            if (versioned && e.version == kAppVersion) return skip("already installed");
            UpgradeReport::setItem(what);
            if (update_muc_file(package, e.offset, e.length)) {
                done_.app = true;
                UpgradeReport::note(what + " " + version + " written");
            }
            return;
        case FpgaA:
        case FpgaB: {
            // Unit 0 is FPGA A and flash target 2, unit 1 is FPGA B and target 3.
            const int unit = e.type == FpgaA ? 0 : 1;
            if (header.controllerType != kControllerType) return skip("not for this controller");
            if (versioned && fpgaVersionInstalled(unit, e.version))
                return skip("already installed");
            UpgradeReport::setItem(what);
            const bool ok = update_txc_file(package, unit == 0 ? 2 : 3, e.offset, fpga);
            (unit == 0 ? done_.fpgaA : done_.fpgaB) |= ok;
            (unit == 0 ? done_.fpgaAFailed : done_.fpgaBFailed) |= !ok;
            if (ok) UpgradeReport::note(what + " " + version + " written and read back");
            return;
        }
        case Font:
            if ((KelRamPara::pInstance()->localReg(kFontLimitReg) & 0x3F) >= 63)
                return skip("font updates are switched off");
            UpgradeReport::setItem(what);
            if (update_c331_osd_font_file(package, e.offset, e.length)) {
                done_.font = true;
                UpgradeReport::note(what + " " + version + " written and read back");
            }
            return;
        default:
            return;
    }
}

void UsbUpgradeJob::finishPackage() {
    // The failed flags are sticky: one failed write in any package keeps that FPGA from a restart
    // even if a later write succeeded.
    if (!done_.app) {
        // The bring-up loads a new image from the flash; one that did not
        // read back right is not started: the old logic keeps running.
        if (done_.fpgaA && !done_.fpgaAFailed) fpga_.reset_fpga_rst(0);
        if (done_.fpgaB && !done_.fpgaBFailed) fpga_.reset_fpga_rst(1);
        // The font reload runs only when the scaler provides one.
        if (done_.font && scaler.reloadFont) scaler.reloadFont();
        return;
    }
    // With an application written, the FPGA and font bring-up above does not run; nothing is
    // installed while g_app_reset_flag is set.
    if (g_app_reset_flag) return;
    {
        // Held while the new application is put in place, the same mutex that StickPackage takes
        // for its reads.
        QMutexLocker lock(&Utils::_file_deal_mutex);
        AppInstall::openUpAppFolder();
        ::usleep(10000);
        if (!AppInstall::activateUploadedApp()) {
            UpgradeReport::note("the new application could not be put in place", true);
            return;
        }
        // Loader settings are written only while g_update_status is 0.
        if (g_update_status == 0) AppInstall::writeLoaderSettings();
    }
    // Two syncs and about a second's wait come before the reboot is requested.
    Utils::system_mutex("sync");
    ::usleep(10000);
    Utils::system_mutex("sync");
    ::usleep(1000000);
    UpgradeReport::note("the box restarts with the new application");
    TimedDuties::requestReboot();
}

// ---- the children ----

bool UsbUpgradeJob::update_muc_file(const StickPackage& package, uint32_t offset, uint32_t length) {
    std::fill(buffer_.begin(), buffer_.end(), 0);
    // The child must fit the work buffer; it is read there whole.
    if (length > buffer_.size() || !package.read(offset, length, buffer_.data())) {
        UpgradeReport::note("application: cannot read it from " + nameOf(package.path()), true);
        return false;
    }
    const QString target = Paths::map(kNewApp);
    // fromRawData does not copy, so buffer_ must not change while image is in use.
    const QByteArray image = QByteArray::fromRawData(reinterpret_cast<const char*>(buffer_.data()),
                                                     static_cast<int>(length));
    // Written whole or not at all: the running application stays untouched
    // until the new one has been read back.
    if (!AtomicFile::write(target, image)) {
        UpgradeReport::note("application: cannot write " + QString(kNewApp), true);
        return false;
    }
    syncAndWait(10);
    QByteArray back;
    // The file read back must equal the image byte for byte; otherwise the new file is removed.
    if (!AtomicFile::read(target, back, static_cast<qint64>(length) + 1) || back != image) {
        debugPrint("\n read app found comare 01!!!!!! ");
        UpgradeReport::note("application: the written file does not read back right", true);
        AtomicFile::remove(target);
        return false;
    }
    // Only a written and verified application counts its bytes; after a failure percent stays
    // short of 100.
    addProgress(length);
    return true;
}

// Splits length into erase steps: kind 1 for a step of kBlock bytes, kind 0 for one of kSector.
// For 40960 bytes: a block at 0, then 32768 + 32768 passes the length, so sectors at 32768 and
// 36864. The last sector may run past length: 5000 bytes give sectors at 0 and 4096.
std::vector<UsbUpgradeJob::EraseStep> UsbUpgradeJob::eraseRule(uint32_t length) {
    std::vector<EraseStep> steps;
    for (uint32_t at = 0; at < length;) {
        const bool block = (at / kSector) % 8 == 0 && static_cast<uint64_t>(at) + kBlock <= length;
        steps.push_back({at, block ? 1 : 0});
        at += block ? kBlock : kSector;
    }
    return steps;
}

bool UsbUpgradeJob::update_txc_file(const StickPackage& package, int target, uint32_t offset,
                                    const FpgaHeader& h) {
    const QString what = target == fpga_drv::kFlashA ? "FPGA A" : "FPGA B";
    debugPrint("\n file_type = %d ,file_version = %d ,controller = %d ,len = %u\n", h.kind,
               h.formatVersion, h.controllerClass, h.configurationLength);
    const uint32_t length = h.configurationLength;
    std::vector<uint8_t> image;
    // The configuration follows the FPGA header inside the child.
    if (!readImage(package, static_cast<uint64_t>(offset) + kFpgaHeaderSize, length, image, what))
        return false;
    fpga_drv* drv = fpga_.drv();
    bool erased = true;
    for (const EraseStep& step : eraseRule(length)) {
        // Every step is tried even after a failure; the driver reports success as 1.
        erased &=
            drv->FPGA_SPI_FLASH_VBYONE_ERASE(target, step.offset / kSector, step.kind, 1) == 1;
        ::usleep(1000);
    }
    if (!erased) {
        UpgradeReport::note(what + ": its flash could not be erased", true);
        return false;
    }
    // Programming destroys the first four bytes of a piece's buffer: the
    // piece goes through a copy.
    std::vector<uint8_t> piece(kFpgaPiece + 4), back(kFpgaPiece);
    for (uint32_t at = 0; at < length; at += kFpgaPiece) {
        // The last piece may be short: n = length - at.
        const uint32_t n = std::min(kFpgaPiece, length - at);
        const uint8_t* expected = image.data() + at;
        std::memcpy(piece.data() + 4, expected, n);
        const bool programmed = drv->FPGA_SPI_FLASH_VBYONE_WRITE(target, at, piece.data(), n) == 1;
        // The read is compared with the image, not with the copy that programming may have
        // altered.
        const bool readBack = programmed &&
                              drv->FPGA_SPI_FLASH_VBYONE_READ(target, at, n, back.data()) == 1 &&
                              std::memcmp(back.data(), expected, n) == 0;
        if (!readBack) {
            UpgradeReport::note(what + QString(": the flash does not read back right at 0x%1; the "
                                               "FPGA is not restarted")
                                           .arg(at, 6, 16, QChar('0')),
                                true);
            // The first bad piece ends the child; its failure flag keeps the FPGA from restarting.
            return false;
        }
        addProgress(n);
        ::usleep(1000);
    }
    // The header bytes are counted once the body is written.
    addProgress(kFpgaHeaderSize);
    debugPrint("\n write over !!!!!\n ");
    return true;
}

bool UsbUpgradeJob::update_c331_osd_font_file(const StickPackage& package, uint32_t offset,
                                              uint32_t length) {
    std::vector<uint8_t> font;
    if (!readImage(package, offset, length, font, "font")) return false;
    const OsdFont::Header h = OsdFont::parse(font.data());
    // The flash address comes from the font's own header: encoding and glyph size choose the
    // place.
    const OsdFont::Place* place = OsdFont::placeOf(h.encoding, h.glyphSize);
    if (!place) {
        UpgradeReport::note(
            QString("font: encoding %1 with %2-dot glyphs has no place; not written")
                .arg(h.encoding)
                .arg(h.glyphSize),
            true);
        return false;
    }
    // All three scaler functions must be present before anything is erased.
    if (!scaler.erase || !scaler.write || !scaler.read) {
        UpgradeReport::note("font: the scaler's flash is not reachable", true);
        return false;
    }
    const uint32_t base = place->address;
    bool erased = true;
    for (const EraseStep& step : eraseRule(length)) {
        // The scaler reports success as 0, unlike the FPGA driver's 1; the sector index is taken
        // from base + offset.
        erased &= scaler.erase((base + step.offset) / kSector, 1, step.kind) == 0;
        ::usleep(1000);
    }
    if (!erased) {
        UpgradeReport::note("font: the scaler's flash could not be erased", true);
        return false;
    }
    std::vector<uint8_t> back(kFontPiece);
    // Each piece is written and read straight back; the first mismatch stops the font.
    for (uint32_t at = 0; at < length; at += kFontPiece) {
        const uint32_t n = std::min(kFontPiece, length - at);
        const uint8_t* expected = font.data() + at;
        if (scaler.write(base + at, n, expected) != 0 ||
            scaler.read(base + at, n, back.data()) != 0 ||
            std::memcmp(back.data(), expected, n) != 0) {
            UpgradeReport::note(QString("font: the scaler's flash does not read back right at 0x%1")
                                    .arg(base + at, 6, 16, QChar('0')),
                                true);
            return false;
        }
        addProgress(n);
    }
    return true;
}
