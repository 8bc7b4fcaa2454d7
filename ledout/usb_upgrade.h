#pragma once
// Upgrading the box from a USB stick: which packages the stick holds, the
// start of an upgrade, and what the pages show of it while it runs. The
// upgrade itself runs in the sending-card manager thread (usb_upgrade_run.h).
#include <QString>
#include <QStringList>

namespace UsbUpgrade {

constexpr const char* kStickMount = "/mnt/usb1/";

// The folder the packages are taken from (already under the root prefix):
// the stick's top folder when `subFolder` is a single space or empty, else
// that sub-folder of the stick. A sub-folder naming a way out of the stick
// ("..", "/") gives an empty string.
QString folderOf(const QString& subFolder);
// The upgrade packages of a folder (a mapped path), in listing order: the
// absolute paths of its regular files (links are not followed) whose suffix
// is exactly "KEL" or "KELZK". None, with the reason in `why` (logged),
// when the folder leads off the stick (Paths::openFolderInside).
QStringList packagesIn(const QString& mappedFolder, QString* why = nullptr);

// Starts an upgrade of the packages in the folder of `g_usb_grade_path`,
// once: false (and nothing changes) while one runs.
bool start();
bool running();

// What the pages show of the upgrade under way or last finished.
struct Progress {
    bool running = false;
    bool failed = false;   // something was refused or did not read back right
    int percent = 0;       // of the bytes to write, 0..100
    QString item;          // what is being written now ("FPGA A", "application", "font")
    QString folder;        // the folder the packages are taken from (mapped)
    QStringList messages;  // start, results, refusals and end, oldest first
};
Progress progress();

}  // namespace UsbUpgrade
