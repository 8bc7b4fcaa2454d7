#include <unistd.h>

#include <QDirIterator>
#include <QFile>
#include <QMutexLocker>
#include <QSettings>
#include <cstdio>

#include "core/config_engine.h"
#include "core/global.h"
#include "core/log_msg.h"
#include "core/paths.h"
#include "core/timed_duties.h"
#include "core/utils.h"
#include "protocol/message_deal.h"
#include "video/c331_manage.h"

namespace {

constexpr const char* kAppDir = "/data/app";
constexpr const char* kApp = "/data/app/kelR27N";
constexpr const char* kUploadedApp = "/data/app/kelR27N2";
constexpr QFileDevice::Permissions kAll =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
    QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser | QFileDevice::ReadGroup |
    QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
    QFileDevice::WriteOther | QFileDevice::ExeOther;

// Everything under the application folder becomes readable, writable and
// executable for all, the folder included.
void openUpAppFolder() {
    QString dir = Paths::map(kAppDir);
    QFile::setPermissions(dir, kAll);
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) QFile::setPermissions(it.next(), kAll);
}

// An application uploaded by file transfer replaces the running one. The
// rename is atomic: a power cut leaves the old or the new file, never none.
void activateUploadedApp() {
    QString from = Paths::map(kUploadedApp);
    if (!QFile::exists(from)) return;
    QString to = Paths::map(kApp);
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        writeLogMsg(1, "cannot activate the uploaded application " + from);
}

void writeLoaderSettings() {
    QString path = Paths::map(ConfigEngine::kLoaderPath);
    Paths::ensureParent(path);
    QSettings loader(path, QSettings::IniFormat);
    loader.beginGroup("app-1");
    loader.setValue("app_path", ConfigEngine::kStandardAppPath);
    loader.setValue("app_name", "kelR27N");
    loader.endGroup();
    loader.sync();
    if (loader.status() != QSettings::NoError)
        writeLogMsg(1, "cannot write the launcher settings " + path);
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
