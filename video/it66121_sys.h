#pragma once
#include <cstdint>
#include <functional>

class Drv_I2C0;

// The HDMI transmitter of the SDI path (with the GS2971 behind it, whose
// reset line is an FPGA register).
class it66121_sys {
public:
    static constexpr uint8_t kAddress = 0x98;

    // Writes one of the SDI path's FPGA-side registers: 0 and 1 the two
    // control registers, 2 the GS2971 reset.
    using FpgaWrite = std::function<void(int line, uint8_t value)>;
    enum FpgaLine { kSdiControl0 = 0, kSdiControl1 = 1, kGs2971Reset = 2 };

    void attach(Drv_I2C0* bus) { bus_ = bus; }
    void setFpgaWrite(FpgaWrite write) { fpga_ = std::move(write); }

    // True when bank 0 registers 1 and 0 read 0x49 and 0x54.
    bool IT66121_Test();
    void IT66121_init();
    // Selects display option n of the transmitter (see displayOption()).
    void CHANGE_INPUT(int n);
    static int displayOption(int n);
    void GS2971_Reset();
    // One step of the transmitter: hot-plug and receiver sense, output on/off.
    void HDMITX_DevLoopProc();

    int option() const { return option_; }
    bool outputOn() const { return outputOn_; }

private:
    bool rd(uint8_t reg, uint8_t& value);
    bool wr(uint8_t reg, uint8_t value);
    void fpga(int line, uint8_t value) {
        if (fpga_) fpga_(line, value);
    }
    Drv_I2C0* bus_ = nullptr;
    FpgaWrite fpga_;
    int option_ = 0;
    bool outputOn_ = false;
    friend class tarvosource;
};
