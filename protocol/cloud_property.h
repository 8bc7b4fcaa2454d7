#pragma once
#include <cstdint>
#include <functional>

// The cloud property block (132 bytes) kept by the 4G link's command handler.
constexpr int kCloudPropertySize = 132;
extern uint8_t g_4G_property[kCloudPropertySize];

namespace CloudProperty {
// Rebuilds g_4G_property; returns 0 when a property block exists, else 1.
using Rebuild = std::function<int()>;
// Installed by the cloud handler; until then there is no property block.
void setRebuild(Rebuild rebuild);
int rebuild();
// Rebuilds and copies the block out under the same lock, for readers on
// other threads than the 4G link's.
int rebuildInto(uint8_t (&copy)[kCloudPropertySize]);
}  // namespace CloudProperty
