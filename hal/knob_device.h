#pragma once
#include <cstdint>

namespace hal {

// Rotary knob and front-panel keys. Each event is one code as the device
// delivers it (turns and key presses); the UI maps codes to actions.
class KnobDevice {
public:
    virtual ~KnobDevice() = default;
    virtual bool open() = 0;
    // Descriptor that becomes readable when an event is waiting; -1 when closed.
    virtual int fd() const = 0;
    virtual bool readEvent(uint32_t& code) = 0;
};

}  // namespace hal
