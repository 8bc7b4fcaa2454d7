#include "video/c331_manage.h"

#include <pthread.h>

#include <QMutexLocker>
#include <mutex>

#include "core/global.h"
#include "core/kelrampara.h"
#include "core/log_msg.h"
#include "core/scaler_request.h"
#include "core/utils.h"

c331_manage* c331_manage::p_c331_manage = nullptr;

c331_manage* c331_manage::pInstance() {
    static std::once_flag once;
    std::call_once(once, [] { p_c331_manage = new c331_manage(); });
    return p_c331_manage;
}

void c331_manage::read_flash(int, uint32_t address, uint32_t length, uint8_t* buffer) {
    QMutexLocker lock(&Utils::_spi_mutex);
    flash_.read(address, length, buffer);
}

void c331_manage::write_flash(int, uint32_t address, uint32_t length, const uint8_t* data) {
    QMutexLocker lock(&Utils::_spi_mutex);
    flash_.program(address, data, length);
}

int c331_manage::erase_flash(int, uint32_t startSector, uint32_t count, int kind) {
    QMutexLocker lock(&Utils::_spi_mutex);
    uint32_t unit = kind == 0 ? 0x1000 : kind == 1 ? 0x8000 : 0x10000;
    for (uint32_t k = 0; k < count; ++k) {
        uint64_t at = static_cast<uint64_t>(startSector) * 0x1000 + uint64_t{k} * unit;
        if (at >= kFlashSize) break;
        flash_.erase(static_cast<uint32_t>(at), unit);
    }
    return 0;
}

int c331_manage::initialize() {
    if (threadStarted_) return 0;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, &c331_manage::c331manageThread, this) != 0) {
        debugPrint("create manage thread failed\n");
        writeLogMsg(1, "create manage thread failed");
        return 255;
    }
    pthread_detach(thread);
    threadStarted_ = true;
    return 0;
}

void c331_manage::servePass(int timeoutMs) {
    int request = ScalerRequest::waitAndTake(timeoutMs);
    if (state_print_request.exchange(0)) debugPrint("\n c331 update request = %d\n", request);
    font_reload_request = 0;
    if (request && KelRamPara::p_kelrampara_config) KelRamPara::p_kelrampara_config->test_signal(1);
}

void* c331_manage::c331manageThread(void* arg) {
    auto* self = static_cast<c331_manage*>(arg);
    for (;;) self->servePass(1000);
    return nullptr;
}
