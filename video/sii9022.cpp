/*
 * Drives the monitor-output HDMI transmitter over I2C. Every transfer goes through one bus object
 * guarded by a mutex, and each write is read back for optional debug output. computeMode turns a
 * width, height and rate into three register blocks: the video mode, the data-enable window and
 * the AVI InfoFrame. siHdmiTx_UserDefineSet writes those blocks in a fixed sequence, after it sets
 * TPI mode and power state D0. check_9022 probes the chip and records in the service area whether
 * it answered.
 */
#include "video/sii9022.h"

#include <mutex>

#include "core/global.h"
#include "video/i2c_access.h"
#include "video/service_area.h"

constexpr uint8_t SiI9022::kAddress;

SiI9022* SiI9022::pInstance() {
    static std::once_flag once;
    static SiI9022* instance = nullptr;
    // call_once builds the instance exactly once, even when several threads make the first call at
    // the same moment.
    std::call_once(once, [] { instance = new SiI9022(); });
    return instance;
}

SiI9022::SiI9022() { SiI9022_para_init(); }
SiI9022::SiI9022(std::unique_ptr<Drv_I2C0> bus) : bus_(std::move(bus)) { SiI9022_para_init(); }
SiI9022::~SiI9022() = default;

void SiI9022::SiI9022_para_init() { para_ = SiI9022_para(); }

Drv_I2C0* SiI9022::bus() {
    // Bus 0 of the board in use, opened again when the board changes.
    if (!bus_) bus_ = std::make_unique<Drv_I2C0>();
    return bus_.get();
}

bool SiI9022::I2C_SiI9022A2_Read(uint8_t reg, uint8_t* data, int len) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A negative length fails without touching the bus. The mutex keeps each transfer whole
    // against other threads that use this object.
    return len >= 0 && bus()->i2c_read(0, kAddress, reg, data, static_cast<size_t>(len));
}

bool SiI9022::I2C_SiI9022A2_Write(uint8_t reg, const uint8_t* data, int len) {
    // Lengths above 100 are refused because the read-back buffer holds 100 bytes.
    if (len < 0 || len > 100) return false;
    uint8_t back[100] = {};
    bool ok;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The read-back runs only if the write succeeded. Both run under one lock, so no other
        // transfer lands between them, and ok is false if either fails.
        ok = bus()->i2c_write(0, kAddress, reg, data, static_cast<size_t>(len)) &&
             bus()->i2c_read(0, kAddress, reg, back, static_cast<size_t>(len));
    }
    // The comparison is printed only when the debug switch is 254, and only after the lock is
    // released.
    if (ok && g_debugSwitch == 254)
        for (int i = 0; i < len; ++i)
            debugPrint("=====num:%d SiI9022A I2C Read Reg0x%X=0x%X data:0x%x=====\n", i, reg + i,
                       back[i], data[i]);
    return ok;
}

bool SiI9022::SiI9022_ByteWrite(uint8_t reg, uint8_t value) {
    return I2C_SiI9022A2_Write(reg, &value, 1);
}

bool SiI9022::WriteBlockTPI(uint8_t reg, int len, const uint8_t* data) {
    return I2C_SiI9022A2_Write(reg, data, len);
}

int SiI9022::check_9022(int which) {
    uint8_t v = 0;
    // The register is read only to see whether the chip answers; the value itself is not used.
    bool ok = I2C_SiI9022A2_Read(0x62, &v, 1);
    // A `which` of 0 sets or clears bit 1 (0x02), and any other value does the same to bit 2
    // (0x04), according to whether the read succeeded.
    ServiceArea::setBits(ServiceArea::kTransmitters, which ? 0x04 : 0x02, ok);
    return ok ? 1 : 0;
}

void SiI9022::I2C_set_SiI9022(int width, int height, int rate) {
    siHdmiTx_UserDefineSet(width, height, rate);
}

SiI9022::Mode SiI9022::computeMode(int width, int height, int rate) const {
    Mode m{};
    // A zero or negative input returns the zeroed Mode. Its vTotal of 0 tells
    // siHdmiTx_UserDefineSet to write nothing.
    if (rate <= 0 || width <= 0 || height <= 0) return m;
    // The pixel clock is fixed at 62.5 MHz; the line length follows from the
    // frame rate and the line count.
    m.vTotal = height + para_.vBlank;
    // Example: height 1080 with vBlank 83 gives vTotal 1163. At rate 60, 62500000/60 = 1041666,
    // and 1041666/1163 = 895 after integer division.
    m.hTotal = 62500000 / rate / m.vTotal;
    // The clock is in units of 10 kHz and is rebuilt from the truncated totals. In the example,
    // 895*60*1163/10000 = 6245, which is 62.45 MHz. The 64-bit product keeps the multiplication
    // from overflowing.
    uint32_t clock = static_cast<uint32_t>(uint64_t(m.hTotal) * rate * m.vTotal / 10000);
    uint32_t vfreq = static_cast<uint32_t>(100 * rate);
    const uint32_t words[4] = {clock, vfreq, static_cast<uint32_t>(m.hTotal),
                               static_cast<uint32_t>(m.vTotal)};
    for (int i = 0; i < 4; ++i) {
        // Each word is stored low byte first, so the block holds clock, vertical frequency×100,
        // line length and line count as 16-bit values. Bits above 16 are dropped.
        m.videoMode[2 * i] = words[i] & 0xFF;
        m.videoMode[2 * i + 1] = (words[i] >> 8) & 0xFF;
    }
    int delay = para_.deDelay(), top = para_.deTop();
    m.deBlock[0] = delay & 0xFF;
    // Bits 8..9 of the delay go into the low two bits, with 0x40 set beside them. The defaults
    // give a delay of 140 and a top of 63.
    m.deBlock[1] = static_cast<uint8_t>(((delay >> 8) & 0x03) | 0x40);
    m.deBlock[2] = top & 0x7F;
    m.deBlock[3] = 0;
    // The width keeps 12 bits across two bytes, and the height keeps 11 bits.
    m.deBlock[4] = width & 0xFF;
    m.deBlock[5] = (width >> 8) & 0x0F;
    m.deBlock[6] = height & 0xFF;
    m.deBlock[7] = (height >> 8) & 0x07;
    // AVI InfoFrame: RGB, no scan information, picture aspect by the mode.
    m.avi[1] = 0x11;
    // The value is 0x18 for shapes up to 4:3 and 0x28 for wider ones. Example: 1920x1080 gives
    // 5760 > 4320, so 0x28.
    m.avi[2] = uint64_t(width) * 3 <= uint64_t(height) * 4 ? 0x18 : 0x28;
    uint8_t sum = 0x91;  // type, version and length of the frame
    // avi[0] still holds 0 here, so the loop sums only the payload. Example: with just 0x11 and
    // 0x28 set, 0x91+0x11+0x28 = 0xCA, so avi[0] = 0x36 and the whole frame sums to 0 mod 256.
    for (int i = 1; i < 14; ++i) sum = static_cast<uint8_t>(sum + m.avi[i]);
    m.avi[0] = static_cast<uint8_t>(0x100 - sum);
    return m;
}

void SiI9022::siHdmiTx_UserDefineSet(int width, int height, int rate) {
    Mode m = computeMode(width, height, rate);
    // Invalid input leaves the chip untouched.
    if (m.vTotal == 0) return;
    SiI9022_ByteWrite(0xC7, 0x00);  // TPI mode
    SiI9022_ByteWrite(0xBC, 0x01);
    SiI9022_ByteWrite(0xBD, 0x82);
    SiI9022_ByteWrite(0xBE, 0x25);
    SiI9022_ByteWrite(0x1E, 0x00);  // power state D0
    // The results of these writes are not checked, so a failed write does not stop the sequence.
    WriteBlockTPI(0x00, 8, m.videoMode);
    SiI9022_ByteWrite(0x08, 0x70);
    SiI9022_ByteWrite(0x09, 0x00);
    SiI9022_ByteWrite(0x0A, 0x00);
    SiI9022_ByteWrite(0x0B, 0x00);
    SiI9022_ByteWrite(0x60, 0x00);
    // The data-enable block starts at 0x62, the same register that check_9022 reads to detect the
    // chip.
    WriteBlockTPI(0x62, 8, m.deBlock);
    WriteBlockTPI(0x0C, 14, m.avi);
    SiI9022_ByteWrite(0x1A, 0x00);  // output on
}
