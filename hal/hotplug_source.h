#pragma once
#include <cstddef>
#include <string>

namespace hal {

// Kernel hot-plug events ("add@/devices/...", with KEY=VALUE lines joined by '\0').
class HotplugSource {
public:
    // The longest event taken whole; a longer one is no kernel event and is skipped.
    static constexpr size_t kMaxEventBytes = 4096;

    virtual ~HotplugSource() = default;
    // False when the events cannot be had; errno then tells why.
    virtual bool open() = 0;
    // Readable while an event waits.
    virtual int fd() const = 0;
    // The next waiting event; false, at once, when none waits.
    virtual bool readEvent(std::string& event) = 0;
};

}  // namespace hal
