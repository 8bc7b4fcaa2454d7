#pragma once
#include <functional>

class ParamImage;

// A page's change for the scaler: `edit` runs on the live parameter image
// under its lock, then the scaler update request is raised, so the scaler
// manager sees the whole change at once and applies it.
void writeForScaler(const std::function<void(ParamImage&)>& edit);
