#include "protocol/cloud_property.h"

#include <mutex>

uint8_t g_4G_property[kCloudPropertySize] = {};

namespace {
std::mutex rebuildMutex;
CloudProperty::Rebuild& installed() {
    static CloudProperty::Rebuild r;
    return r;
}
}  // namespace

void CloudProperty::setRebuild(Rebuild rebuild) {
    std::lock_guard<std::mutex> lock(rebuildMutex);
    installed() = std::move(rebuild);
}

int CloudProperty::rebuild() {
    std::lock_guard<std::mutex> lock(rebuildMutex);
    return installed() ? installed()() : 1;
}
