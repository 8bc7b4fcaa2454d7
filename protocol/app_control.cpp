/*
 * Acts on a mask of independent bits: bit 0 swaps in the uploaded application unless an
 * application reset is already flagged, bit 1 reboots after a short wait, and bit 3 asks the
 * scaler manager to reload its font.
 */
#include <unistd.h>

#include <QMutexLocker>

#include "core/app_install.h"
#include "core/global.h"
#include "core/timed_duties.h"
#include "core/utils.h"
#include "protocol/message_deal.h"
#include "video/c331_manage.h"

namespace {

// Requests the reboot before swapping, then, under the file mutex, activates the uploaded
// application; loader settings are written only when g_update_status is 0 and g_update_flag is
// set.
void restartWithNewApp() {
    TimedDuties::requestReboot();
    {
        QMutexLocker lock(&Utils::_file_deal_mutex);
        AppInstall::openUpAppFolder();
        ::usleep(10000);
        AppInstall::activateUploadedApp();
        if (g_update_status == 0 && g_update_flag) AppInstall::writeLoaderSettings();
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
