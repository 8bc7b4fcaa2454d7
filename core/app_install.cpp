#include "core/app_install.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include "core/config_engine.h"
#include "core/log_msg.h"
#include "core/paths.h"
#include "core/settings_file.h"

namespace {

constexpr const char* kAppDir = "/data/app";
constexpr mode_t kAll = 0777;
constexpr int kMaxDepth = 16;  // each level holds a descriptor

QString nameOf(const char* name) { return QFile::decodeName(name); }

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
                                   .arg(nameOf(name)));
                continue;
            }
            int sub = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) continue;
            ::fchmod(sub, kAll);
            openUpEntries(sub, depth + 1);
            ::close(sub);
        } else if (S_ISREG(st.st_mode)) {
            AppInstall::openUpListedFile(dir, name, st);
        }
    }
    ::closedir(listing);
}

}  // namespace

void AppInstall::openUpListedFile(int dir, const char* name, const struct stat& listed) {
    // Changed through the descriptor of what was opened, never by name: a
    // link swapped in since the listing fails the open and is left alone.
    const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    const bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == listed.st_dev &&
                      st.st_ino == listed.st_ino;
    // A file of more than one link is also somewhere else, maybe outside:
    // the application never puts one here.
    if (same && st.st_nlink == 1)
        ::fchmod(fd, kAll);
    else if (same)
        writeLogMsg(2, "application folder: " + nameOf(name) + " has other links, left as it is");
    ::close(fd);
}

void AppInstall::openUpAppFolder() {
    QString why;
    const int fd = Paths::openFolderInside(Paths::map(kAppDir), false, &why);
    if (fd < 0) {
        if (errno != ENOENT) writeLogMsg(1, "application folder not opened up: " + why);
        return;
    }
    ::fchmod(fd, kAll);
    openUpEntries(fd, 1);
    ::close(fd);
}

bool AppInstall::activateUploadedApp() {
    const QString from = QString(kNewApp).section('/', -1);
    const QString to = QString(kRunningApp).section('/', -1);
    QString why;
    const int dir = Paths::openFolderInside(Paths::map(kAppDir), false, &why);
    if (dir < 0) {
        if (errno != ENOENT) writeLogMsg(1, "cannot activate the uploaded application: " + why);
        return false;
    }
    struct stat st;
    bool ok = ::fstatat(dir, QFile::encodeName(from).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!ok) {
        ::close(dir);
        return false;  // nothing uploaded
    }
    why = Paths::map(kNewApp) + " is not a plain file of its own";
    ok = S_ISREG(st.st_mode) && st.st_nlink == 1;
    if (ok && ::renameat(dir, QFile::encodeName(from).constData(), dir,
                         QFile::encodeName(to).constData()) != 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        ok = false;
    }
    ::close(dir);
    if (!ok) writeLogMsg(1, "cannot activate the uploaded application: " + why);
    return ok;
}

bool AppInstall::writeLoaderSettings() {
    SettingsFile loader(Paths::map(ConfigEngine::kLoaderPath));
    loader.load();
    loader.setValue("app-1/app_path", ConfigEngine::kStandardAppPath);
    loader.setValue("app-1/app_name", "kelR27N");
    if (loader.save()) return true;
    writeLogMsg(1, "cannot write the launcher settings " + loader.path());
    return false;
}
