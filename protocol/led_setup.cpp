#include "protocol/led_setup.h"

#include <QMutexLocker>

#include "core/global.h"
#include "core/kelrampara.h"
#include "core/utils.h"
#include "ledout/fpga_manage.h"

bool LedSetup::canvasChanged(const ParamImage& image, const ParamImage& applied) {
    for (ImageMap::Field f : {ImageMap::kSpliceMode, ImageMap::kLedWidth, ImageMap::kLedHeight})
        if (image.differs(applied, f)) return true;
    return false;
}

void LedSetup::requestIfRunning() {
    // Only a card whose output runs can blank it; one still bringing its
    // link up would hold the scaler's wait until then for nothing.
    if (fpga_manage::pInstance()->get_fpga_status() != 1) return;
    QMutexLocker lock(&Utils::_led_para_init_mutex);
    g_set_led_para = 1;
    g_set_led_setup = 0;
    fpga_manage::pInstance()->wake();
}
