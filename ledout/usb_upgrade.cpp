/*
 * Starts a USB upgrade and keeps the one Progress record the pages read: start refuses while an
 * upgrade or a receiving-card job runs, stores the package folder, sets the step to 0, raises
 * g_usb_grade and wakes the manager thread, which then reports through the UpgradeReport functions
 * here. Every read and write of that record goes through reportMutex, and progress() hands out a
 * copy. folderOf and packagesIn choose the folder and list its packages.
 */
#include "ledout/usb_upgrade.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <mutex>

#include "core/global.h"
#include "core/log_msg.h"
#include "core/paths.h"
#include "ledout/fpga_manage.h"
#include "ledout/led_state.h"
#include "ledout/rcv_recovery_job.h"
#include "ledout/upgrade_report.h"

namespace {

std::mutex reportMutex;
UsbUpgrade::Progress& state() {
    static UsbUpgrade::Progress p;
    return p;
}

// True for an absolute name, any backslash or any ".." part: "a/../b" leaves, "a..b" does not.
bool leavesItsFolder(const QString& name) {
    if (name.startsWith('/') || name.contains('\\')) return true;
    for (const QString& part : name.split('/', Qt::SkipEmptyParts))
        if (part == "..") return true;
    return false;
}

}  // namespace

QString UsbUpgrade::folderOf(const QString& subFolder) {
    const QString top = Paths::map(kStickMount);
    if (subFolder.trimmed().isEmpty()) return top;
    if (leavesItsFolder(subFolder)) return QString();
    return top + subFolder;
}

QStringList UsbUpgrade::packagesIn(const QString& mappedFolder, QString* why) {
    QStringList found;
    if (mappedFolder.isEmpty()) return found;
    // The folder itself may be a link, as long as it stays on the stick.
    QString reason;
    const int folder = Paths::openFolderInside(mappedFolder, false, &reason);
    if (folder < 0 && errno == EACCES) writeLogMsg(2, "USB upgrade: no packages taken: " + reason);
    if (folder < 0 && why) *why = reason;
    // fdopendir takes over the descriptor it is given, while folder is still needed for fstatat,
    // so the listing gets a copy.
    const int copy = folder >= 0 ? ::dup(folder) : -1;  // closedir closes it
    DIR* listing = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!listing && copy >= 0) ::close(copy);
    while (dirent* entry = listing ? ::readdir(listing) : nullptr) {
        struct stat st;
        // With AT_SYMLINK_NOFOLLOW a link is never a regular file here, even one to a package.
        if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        const QString suffix = QFileInfo(name).suffix();
        // The suffix follows the last dot and is matched with case: "a.tar.KEL" counts, "a.kel"
        // does not.
        if (suffix == "KEL" || suffix == "KELZK") found << QDir(mappedFolder).filePath(name);
    }
    if (listing) ::closedir(listing);
    if (folder >= 0) ::close(folder);
    return found;
}

bool UsbUpgrade::start() {
    // A second start while one runs changes nothing, the report included.
    if (g_usb_grade) return false;
    // A receiving-card job uses the same thread and descriptor: it ends first.
    fpga_manage* fpga = fpga_manage::p_fpga_manage;
    if (fpga && (fpga->job_active() || fpga->recoveryJob().busy())) {
        UpgradeReport::begin();
        UpgradeReport::note("a receiving-card job is running: update again once it has ended",
                            true);
        UpgradeReport::finish();
        return false;
    }
    {
        // The manager thread takes the folder from here, never from the
        // setting the panel may change meanwhile.
        std::lock_guard<std::mutex> lock(reportMutex);
        // A sub-folder that leaves the stick stores an empty folder, and listing it finds no
        // packages.
        state().folder = folderOf(g_usb_grade_path);
    }
    g_send_para[1] = 0;  // step 0; published by the flag below
    g_usb_grade = 1;
    if (fpga_manage::p_fpga_manage) fpga_manage::p_fpga_manage->wake();
    return true;
}

bool UsbUpgrade::running() { return g_usb_grade != 0; }

UsbUpgrade::Progress UsbUpgrade::progress() {
    std::lock_guard<std::mutex> lock(reportMutex);
    return state();
}

void UpgradeReport::begin() {
    std::lock_guard<std::mutex> lock(reportMutex);
    const QString folder = state().folder;
    // Everything but the folder stored by start() is reset.
    state() = UsbUpgrade::Progress();
    state().folder = folder;
    state().running = true;
}

void UpgradeReport::note(const QString& message, bool failure) {
    writeLogMsg(failure ? 1 : 3, "USB upgrade: " + message);
    std::lock_guard<std::mutex> lock(reportMutex);
    state().messages << message;
    if (failure) state().failed = true;
}

void UpgradeReport::setItem(const QString& item) {
    std::lock_guard<std::mutex> lock(reportMutex);
    state().item = item;
}

void UpgradeReport::setPercent(int percent) {
    std::lock_guard<std::mutex> lock(reportMutex);
    // Clamped: 130 shows as 100, -5 as 0.
    state().percent = std::max(0, std::min(100, percent));
}

void UpgradeReport::finish() {
    std::lock_guard<std::mutex> lock(reportMutex);
    state().running = false;
    state().item.clear();
}
