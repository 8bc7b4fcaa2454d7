#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/config_engine.h"
#include "core/global.h"
#include "core/log_msg.h"
#include "core/paths.h"
#include "core/settings_file.h"
#include "core/timed_duties.h"
#include "core/utils.h"
#include "protocol/message_deal.h"
#include "video/c331_manage.h"

namespace {

constexpr const char* kAppDir = "/data/app";
constexpr const char* kApp = "/data/app/kelR27N";
constexpr const char* kUploadedApp = "/data/app/kelR27N2";
constexpr mode_t kAll = 0777;
constexpr int kMaxDepth = 16;  // each level holds a descriptor

// Opens up one folder's entries, its sub-folders walked through descriptors
// opened without following links. A link is skipped, never its target: one
// planted here must not open up a file outside the data folder.
void openUpEntries(int dir, int depth) {
    int copy = ::dup(dir);  // closedir closes it
    DIR* listing = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!listing) {
        if (copy >= 0) ::close(copy);
        return;
    }
    while (dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        struct stat st;
        if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode)) continue;
        if (S_ISDIR(st.st_mode)) {
            if (depth == kMaxDepth) {
                writeLogMsg(2, QString("application folder deeper than %1 levels: %2 left as it is")
                                   .arg(kMaxDepth)
                                   .arg(QFile::decodeName(name)));
                continue;
            }
            int sub = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) continue;
            ::fchmod(sub, kAll);
            openUpEntries(sub, depth + 1);
            ::close(sub);
        } else if (::fchmodat(dir, name, kAll, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOTSUP) {
            // A C library without lchmod semantics for plain files: it was
            // no link a moment ago, so change it as a plain file.
            ::fchmodat(dir, name, kAll, 0);
        }
    }
    ::closedir(listing);
}

// Everything under the application folder becomes readable, writable and
// executable for all, the folder included.
void openUpAppFolder() {
    QString dir = Paths::map(kAppDir);
    QString why;
    if (!QFile::exists(dir)) return;
    if (!Paths::resolvesInside(dir, &why)) {
        writeLogMsg(1, "application folder not opened up: " + why);
        return;
    }
    int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fchmod(fd, kAll);
    openUpEntries(fd, 1);
    ::close(fd);
}

// An application uploaded by file transfer replaces the running one. The
// rename is atomic: a power cut leaves the old or the new file, never none.
void activateUploadedApp() {
    const QString from = Paths::map(kUploadedApp);
    const QString to = Paths::map(kApp);
    const QFileInfo upload(from);
    if (!upload.exists() && !upload.isSymLink()) return;
    QString why = from + " is not a plain file";
    bool ok = !upload.isSymLink() && upload.isFile() && Paths::resolvesInside(from, &why) &&
              Paths::prepareWrite(to, &why);
    if (ok && std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData())) {
        why = std::strerror(errno);
        ok = false;
    }
    if (!ok) writeLogMsg(1, "cannot activate the uploaded application: " + why);
}

void writeLoaderSettings() {
    SettingsFile loader(Paths::map(ConfigEngine::kLoaderPath));
    loader.load();
    loader.setValue("app-1/app_path", ConfigEngine::kStandardAppPath);
    loader.setValue("app-1/app_name", "kelR27N");
    if (!loader.save()) writeLogMsg(1, "cannot write the launcher settings " + loader.path());
}

void restartWithNewApp() {
    TimedDuties::requestReboot();
    {
        QMutexLocker lock(&Utils::_file_deal_mutex);
        openUpAppFolder();
        ::usleep(10000);
        activateUploadedApp();
        if (g_update_status == 0 && g_update_flag) writeLoaderSettings();
    }
    ::usleep(10000);
    Utils::system_mutex("sync");
    ::usleep(10000);
}

}  // namespace

void message_deal::RegUpdate0E(uint8_t mask) {
    if (mask & 0x01 && g_app_reset_flag == 0) restartWithNewApp();
    if (mask & 0x02) {
        ::usleep(100000);
        Utils::system_mutex("reboot");
    }
    if (mask & 0x08) c331_manage::pInstance()->request_font_reload();
}
