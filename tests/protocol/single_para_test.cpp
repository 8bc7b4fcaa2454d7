/*
 * Exercises command 0xB0 from the local link, whose body is the tag 0x31, a zero byte, then 3-byte
 * entries of an id and a 16-bit value, by checking the parameter image through the fixture's get,
 * set and byteAt. ScalerRequest::take and peek show whether an accepted entry asked for a scaler
 * update. The later tests cover set_para_sync, which derives the LED size from the FPGA parameter
 * RAM, and card command 0x81, which saves that RAM to FPGA flash behind a 0xAA marker.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "hal/sim/spi_nor_flash.h"
#include "protocol/message_deal.h"
#include "tests/protocol/protocol_fixture.h"

namespace {

namespace M = ImageMap;

// Each send builds a fresh local request, so the tests share no request state.
class SingleParaTest : public ProtocolTest {
protected:
    // Sends entries {id, value}; returns the answer length.
    int send(std::vector<std::pair<uint8_t, uint16_t>> entries, uint8_t tag = 0x31) {
        Request r = Request::local(0xB0);
        r.u8(tag).u8(0);
        for (auto [id, value] : entries) r.u8(id).u16(value);
        int n = r.send();
        // Bytes 10 and 11 of the answer hold a status (0 accepted, 1 refused) and the echoed tag,
        // as the tests below read them.
        answer_ = {r.at(10), r.at(11)};
        return n;
    }
    std::vector<uint8_t> answer_;
};

// A tag other than 0x31 gets a one-byte answer with status 1, and no entry is applied, so
// brightness stays at its initial 0.
TEST_F(SingleParaTest, WrongTagIsRefused) {
    EXPECT_EQ(send({{6, 50}}, 0x30), 1);
    EXPECT_EQ(answer_[0], 1);
    EXPECT_EQ(get(M::kBrightness), 0u);
}

TEST_F(SingleParaTest, EntriesWithinTheirRanges) {
    // Screen state (id 60) is stored inverted: value 0 stores 1 and value 1 stores 0, while 2 is
    // out of range and ignored.
    struct Case {
        uint8_t id;
        uint16_t value;
        M::Field field;
        uint16_t stored;  // 0xFFFF: the entry is ignored
    } cases[] = {
        {6, 100, M::kBrightness, 100},        {6, 101, M::kBrightness, 0xFFFF},
        {10, 3, M::kColourTempType, 3},       {10, 4, M::kColourTempType, 0xFFFF},
        {11, 64, M::kColourTempRed, 64},      {12, 0, M::kColourTempGreen, 0},
        {13, 100, M::kColourTempBlue, 100},   {13, 200, M::kColourTempBlue, 0xFFFF},
        {21, 5, M::window(0).source, 5},      {29, 2, M::window(1).source, 2},
        {37, 6, M::window(2).source, 0xFFFF}, {45, 1, M::window(3).source, 1},
        {50, 3, M::window(4).source, 3},      {51, 4, M::window(5).source, 4},
        {60, 0, M::kScreenState, 1},          {60, 1, M::kScreenState, 0},
        {60, 2, M::kScreenState, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "id " << int(c.id) << " value " << c.value);
        set(c.field, 0xABCD);
        // Before each case the field is set to 0xABCD and take() empties any pending scaler
        // request, so an ignored entry shows as 0xABCD unchanged and peek() counts only this
        // entry.
        ScalerRequest::take();
        EXPECT_EQ(send({{c.id, c.value}}), 2);
        EXPECT_EQ(answer_, (std::vector<uint8_t>{0, 0x31}));
        bool ignored = c.stored == 0xFFFF;
        EXPECT_EQ(get(c.field), ignored ? 0xABCDu : c.stored);
        EXPECT_EQ(ScalerRequest::peek(), ignored ? 0 : 1);
    }
}

// The last entry (id 12, one value byte) is shorter than three bytes and is dropped, while the two
// whole entries before it are still applied.
TEST_F(SingleParaTest, SeveralEntriesAndATrailingFragment) {
    Request r = Request::local(0xB0);
    r.u8(0x31).u8(0).u8(6).u16(30).u8(11).u16(40).u8(12).u8(0x10);  // last entry cut
    EXPECT_EQ(r.send(), 2);
    EXPECT_EQ(get(M::kBrightness), 30u);
    EXPECT_EQ(get(M::kColourTempRed), 40u);
    EXPECT_EQ(get(M::kColourTempGreen), 0u);
}

// Id 93 acts on the window named by kSelectedWindow: value 1 writes 100 and 128 at that window's
// sound offset and the byte after it, and value 0 clears the first byte.
TEST_F(SingleParaTest, WindowOptionOfSelectedWindow) {
    set(M::kSelectedWindow, 2);
    send({{93, 1}});
    const int sound = M::window(2).sound.offset;
    EXPECT_EQ(byteAt(sound), 100);
    EXPECT_EQ(byteAt(sound + 1), 128);
    send({{93, 0}});
    EXPECT_EQ(byteAt(sound), 0);

    set(M::kSelectedWindow, 9);  // no such window: nothing is touched
    const ParamImage before = ram.snapshot();
    send({{93, 1}});
    EXPECT_TRUE(ram.snapshot() == before);
}

// Value 1 loads the mode stored as 1 and value 17 the mode stored as 9. Byte 866 then holds that
// number plus one, bytes 896 through 4095 hold the stored fill, and byte 868 is cleared. Values 3,
// 8 and 24 load nothing, so 866 stays 0 and the planted 7 survives.
TEST_F(SingleParaTest, ModeLoad) {
    storeMode(1, 0x21);
    storeMode(9, 0x29);
    struct Case {
        uint16_t value;
        int mode;  // 0: nothing loaded
        uint8_t fill;
    } cases[] = {{1, 2, 0x21}, {17, 10, 0x29}, {3, 0, 0}, {8, 0, 0}, {24, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const std::vector<uint8_t> zero(KelRamPara::kImageSize, 0);
        // The whole image is zeroed before each case, so one case's load can't satisfy the next.
        ram.KelRamParaDeal(zero.data(), KelRamPara::kImageSize, 0);
        for (uint32_t a : {867u, 868u, 869u}) putByte(a, 7);
        send({{54, c.value}});
        EXPECT_EQ(byteAt(866), c.mode);
        EXPECT_EQ(byteAt(896), c.fill);
        EXPECT_EQ(byteAt(4095), c.fill);
        EXPECT_EQ(byteAt(868), c.mode ? 0 : 7);
    }
}

// Width and height are the origin plus the size: 0x180 + 16 = 0x190 and 0x40 + 8 = 0x48. They go
// to the LED size, the screen rectangles and window 0, window 3 is disabled, and a scaler update
// is requested.
TEST_F(SingleParaTest, LedScreenSizeBecomesCanvasAndWindow0) {
    uint8_t* para = fpga.MCU_RAM_PARA_func[0];
    para[56] = 16;    // x0
    para[58] = 8;     // y0
    para[60] = 0x80;  // width 0x0180
    para[61] = 0x01;
    para[62] = 0x40;  // height 0x0040
    set(M::window(3).enable, 1);
    message_deal::set_para_sync();
    EXPECT_EQ(get(M::kLedWidth), 0x190u);
    EXPECT_EQ(get(M::kLedHeight), 0x48u);
    EXPECT_EQ(get(M::screenRect(0).width), 0x190u);
    EXPECT_EQ(get(M::screenRect(1).height), 0x48u);
    EXPECT_EQ(get(M::window(0).width), 0x190u);
    EXPECT_EQ(get(M::window(0).height), 0x48u);
    EXPECT_EQ(get(M::window(3).enable), 0u);
    EXPECT_EQ(ScalerRequest::peek(), 1);
}

// The saved block on flash 2 at 0x308000 is the 0xAA marker followed by every parameter RAM byte,
// and the reload copies byte 60 into the first byte of the back parameter block.
TEST_F(SingleParaTest, ParamSaveStoresAndReloadsTheUnitsParameters) {
    for (int i = 0; i < fpga_manage::kParaRamSize; ++i)
        fpga.MCU_RAM_PARA_func[0][i] = static_cast<uint8_t>(i * 7);
    fpga.MCU_RAM_PARA_func[0][60] = 0x44;  // a port origin
    // Something already at the parameter sector must not leak into the saved block.
    std::vector<uint8_t> junk(4 + 16, 0x00);
    fpga.drv()->FPGA_SPI_FLASH_VBYONE_WRITE(2, 0x308000, junk.data(), 16);

    Request r = Request::card(0x81);
    EXPECT_EQ(r.send(), 1);
    EXPECT_EQ(r.status(), 0);
    std::vector<uint8_t> flash(1 + fpga_manage::kParaRamSize);
    fpga.drv()->FPGA_SPI_FLASH_VBYONE_READ(2, 0x308000, flash.size(), flash.data());
    EXPECT_EQ(flash[0], 0xAA);
    for (int i = 0; i < fpga_manage::kParaRamSize; ++i)
        ASSERT_EQ(flash[1 + i], fpga.MCU_RAM_PARA_func[0][i]) << i;
    EXPECT_EQ(fpga.MCU_RAM_ETH_BACK_PARA_func[0][0], 0x44);

    // A request built with the extra argument 2 leaves its marker on flash index 3, as read back
    // here.
    Request second = Request::card(0x81, 2);
    second.send();
    std::vector<uint8_t> marker(1);
    fpga.drv()->FPGA_SPI_FLASH_VBYONE_READ(3, 0x308000, 1, marker.data());
    EXPECT_EQ(marker[0], 0xAA);
}

// When the flash fails verification the answer status is 1, no 0xAA marker is left, and the
// parameter RAM keeps its contents.
TEST_F(SingleParaTest, ParamSaveOnAFlashThatProgramsWrongStoresNothingValid) {
    hal::sim::FlashBehaviour weak;
    weak.failVerify = true;
    root.board().fpgaFlash(0).setBehaviour(weak);
    for (int i = 0; i < fpga_manage::kParaRamSize; ++i)
        fpga.MCU_RAM_PARA_func[0][i] = static_cast<uint8_t>(i * 5);
    std::vector<uint8_t> image(fpga.MCU_RAM_PARA_func[0],
                               fpga.MCU_RAM_PARA_func[0] + fpga_manage::kParaRamSize);
    Request r = Request::card(0x81);
    EXPECT_EQ(r.send(), 1);
    EXPECT_EQ(r.status(), 1);
    std::vector<uint8_t> marker(1);
    fpga.drv()->FPGA_SPI_FLASH_VBYONE_READ(2, 0x308000, 1, marker.data());
    EXPECT_NE(marker[0], 0xAA);
    EXPECT_EQ(std::vector<uint8_t>(fpga.MCU_RAM_PARA_func[0],
                                   fpga.MCU_RAM_PARA_func[0] + fpga_manage::kParaRamSize),
              image);
}

}  // namespace
