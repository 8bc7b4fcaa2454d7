#pragma once
#include <cstdint>

#include "video/hdmi_report.h"

class Drv_I2C0;

// The HDMI 2.0 receiver of slot 3, whose picture goes to the scaler over
// V-by-One. Its port 0 fills receiver report 3, port 1 report 4.
class ite6805_sys {
public:
    static constexpr uint8_t kAddress = 0x58;

    explicit ite6805_sys(HdmiReports& reports) : reports_(reports) {}
    void attach(Drv_I2C0* bus) { bus_ = bus; }

    // One pass: identify and initialise while in state 0, then the main body.
    void iTE6805_FSM(int port);
    bool iTE6805_Identify_Chip();
    void iTE6805_Init_fsm();
    void iTE6805_MainBody(int port);
    void iTE6805_Get_Hdmi(int port);
    void iTE6805_Set_HPD_Ctrl(int port, bool on);
    // Back to the power-on state (while the slot is held in reset, or to make
    // a source read a new EDID).
    void ite6805_sys_reset_init();
    void iTE6805_ClearEvents();

    int state() const { return state_; }
    uint8_t chipId() const { return chipId_; }

private:
    struct Timing {
        int hTotal = 0, hAct = 0, hSync = 0, hBack = 0;
        int vTotal = 0, vAct = 0, vSync = 0, vBack = 0;
        bool interlaced = false, dualPixel = false;
        uint32_t clockKHz = 0;
        int laneCode = 0;
    };
    bool rd(uint8_t reg, uint8_t& value);
    bool wr(uint8_t reg, uint8_t value);
    bool set(uint8_t reg, uint8_t mask, uint8_t value);
    void readTiming();
    void vbyOne(bool on);

    HdmiReports& reports_;
    Drv_I2C0* bus_ = nullptr;
    int state_ = 0;
    uint8_t chipId_ = 0;
    bool stable_[2] = {false, false};
    bool vbyOneOn_ = false;
    Timing timing_;
};
