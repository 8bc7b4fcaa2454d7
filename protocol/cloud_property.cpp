/*
 * Owns the cloud property block and the installed routine that rebuilds it, with every rebuild
 * serialised on one mutex.
 */
#include "protocol/cloud_property.h"

#include <algorithm>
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
    // Without a routine, 1 is returned and the block stays as it was.
    return installed() ? installed()() : 1;
}

int CloudProperty::rebuildInto(uint8_t (&copy)[kCloudPropertySize]) {
    std::lock_guard<std::mutex> lock(rebuildMutex);
    int result = installed() ? installed()() : 1;
    // The copy is taken while the lock is still held, so no other rebuild through this module runs
    // between it and the copy.
    std::copy(g_4G_property, g_4G_property + kCloudPropertySize, copy);
    return result;
}
