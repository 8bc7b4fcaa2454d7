#pragma once
#include <cstdint>

namespace hal {

// Codes of the five panel keys as the knob device delivers them: the
// platform's key values, which reach the pages unchanged.
namespace knob {
constexpr uint32_t kLeft = 0x01000033;
constexpr uint32_t kRight = 0x01000034;
constexpr uint32_t kOk = 0x01000035;
constexpr uint32_t kBack = 0x010000B7;
constexpr uint32_t kMode = 0x01000063;
}  // namespace knob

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
