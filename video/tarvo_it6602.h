#pragma once
#include <atomic>
#include <cstdint>

#include "video/hdmi_report.h"

class Drv_I2C0;

// The three parallel-output HDMI receivers (slots 0..2). One object serves
// all slots; the caller selects the slot on the I2C switch before each call.
class tarvo_it6602 {
public:
    static constexpr uint8_t kAddresses[2] = {0x90, 0x94};

    explicit tarvo_it6602(HdmiReports& reports) : reports_(reports) {}
    void attach(Drv_I2C0* bus) { bus_ = bus; }

    // 1 when the chip answered with its identity (the chip is reset either way).
    int IT6602_fsm_init(int slot);
    void IT6602_fsm_init_1(int slot);
    // One step: interrupts, video, audio, equaliser, events.
    void IT6602_fsm(int slot);
    void it6602_Get_Hdmi(int slot);
    void get_vid_info(int slot);
    void show_vid_info(int slot);

    void IT6602HPDCtrl(int slot, int port, bool on);
    void IT6602_HDCP_ContentOff(int slot, bool off);
    void IT6602VideoOutputEnable(int slot, bool on);
    void IT6602AudioOutputEnable(int slot, bool on);
    void IT6602_SetVideoMute(int slot, bool mute);
    void IT6602PortSelect(int slot, int port);
    void IT6602_Rst(int slot);

    // Register access of one slot's chip.
    bool hdmirxrd(int slot, uint8_t reg, uint8_t& value);
    bool hdmirxwr(int slot, uint8_t reg, uint8_t value);
    bool hdmirxset_it6602(int slot, uint8_t reg, uint8_t mask, uint8_t value);
    bool hdmirxbwr(int slot, uint8_t reg, const uint8_t* data, int length);
    bool chgbank_it6602(int slot, int bank);

    int failedIdentifications(int slot) const { return dev_[slot & 3].fails; }
    // False once the chip stopped answering during IT6602_fsm.
    bool answering(int slot) const { return dev_[slot & 3].answered; }
    uint8_t address(int slot) const { return dev_[slot & 3].addr; }

private:
    struct VideoInfo {
        int hTotal = 0, hAct = 0, hSync = 0, hBack = 0;
        int vTotal = 0, vAct = 0, vSync = 0, vBack = 0;
        bool interlaced = false;
        bool hPol = true, vPol = true;
    };
    struct Device {
        uint8_t addr = 0x90;
        std::atomic<int> fails{0};  // read by observers on other threads
        bool stable = false;
        bool audioOn = false;
        bool answered = false;
        int eqValue[2] = {0, 0};
        VideoInfo vid;
    };
    void interruptHandler(int slot, uint8_t& events);
    void videoHandler(int slot, bool changed);
    void audioHandler(int slot);
    void eqAdjust(int slot, int port);
    float pixelClock(int slot);

    HdmiReports& reports_;
    Drv_I2C0* bus_ = nullptr;
    Device dev_[4];
};
