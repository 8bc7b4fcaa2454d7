/*
 * Applies a page's edit to the live parameter image, then raises scaler request 1.
 */
#include "ui/scaler_write.h"

#include "core/kelrampara.h"
#include "core/scaler_request.h"

void writeForScaler(const std::function<void(ParamImage&)>& edit) {
    KelRamPara::pInstance()->edit([&](ParamImage& image) { edit(image); });
    ScalerRequest::raise(1);
}
