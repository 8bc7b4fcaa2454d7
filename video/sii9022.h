#pragma once
#include <cstdint>
#include <memory>
#include <mutex>

class Drv_I2C0;

// Timing of the monitor output: eight timing bytes and the vertical blanking.
struct SiI9022_para {
    uint8_t hFront = 80, hSync = 60;  // data-enable delay = front + sync
    uint8_t vFront = 43, vSync = 20;  // data-enable top = front + sync
    uint8_t hBack = 0, vBack = 0, hPol = 1, vPol = 1;
    int vBlank = 83;
    int deDelay() const { return hFront + hSync; }
    int deTop() const { return vFront + vSync; }
};

// The HDMI transmitter of the monitor output, at 8-bit address 0x76.
class SiI9022 {
public:
    static constexpr uint8_t kAddress = 0x76;

    static SiI9022* pInstance();
    SiI9022();
    explicit SiI9022(std::unique_ptr<Drv_I2C0> bus);
    ~SiI9022();

    void SiI9022_para_init();
    const SiI9022_para& para() const { return para_; }

    void I2C_set_SiI9022(int width, int height, int rate);
    void siHdmiTx_UserDefineSet(int width, int height, int rate);
    // Reads register 0x62; sets status bit 2 (which != 0) or bit 1 on an answer.
    int check_9022(int which);

    // Writes `len` bytes from `reg` and reads them back.
    bool I2C_SiI9022A2_Write(uint8_t reg, const uint8_t* data, int len);
    bool I2C_SiI9022A2_Read(uint8_t reg, uint8_t* data, int len);
    bool SiI9022_ByteWrite(uint8_t reg, uint8_t value);
    bool WriteBlockTPI(uint8_t reg, int len, const uint8_t* data);

    // Computed blocks, exposed for checks.
    struct Mode {
        int hTotal, vTotal;
        uint8_t videoMode[8];
        uint8_t deBlock[8];
        uint8_t avi[14];
    };
    Mode computeMode(int width, int height, int rate) const;

private:
    Drv_I2C0* bus();
    std::unique_ptr<Drv_I2C0> bus_;
    std::mutex mutex_;
    SiI9022_para para_;
};
