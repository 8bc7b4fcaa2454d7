#pragma once
#include <string>

namespace hal {

// Kernel hot-plug events ("add@/devices/...", with KEY=VALUE lines joined by '\0').
class HotplugSource {
public:
    virtual ~HotplugSource() = default;
    virtual bool open() = 0;
    virtual int fd() const = 0;
    virtual bool readEvent(std::string& event) = 0;
};

}  // namespace hal
