#include <gtest/gtest.h>

#include <cstring>

#include "hal/sim/spi_nor_flash.h"
#include "protocol/message_deal.h"
#include "tests/protocol/protocol_fixture.h"

namespace {

class SingleParaTest : public ProtocolTest {
protected:
    // Sends entries {id, value}; returns the answer length.
    int send(std::vector<std::pair<uint8_t, uint16_t>> entries, uint8_t tag = 0x31) {
        Request r = Request::local(0xB0);
        r.u8(tag).u8(0);
        for (auto [id, value] : entries) r.u8(id).u16(value);
        int n = r.send();
        answer_ = {r.at(10), r.at(11)};
        return n;
    }
    std::vector<uint8_t> answer_;
};

TEST_F(SingleParaTest, WrongTagIsRefused) {
    EXPECT_EQ(send({{6, 50}}, 0x30), 1);
    EXPECT_EQ(answer_[0], 1);
    EXPECT_EQ(ram.word(2176), 0);
}

TEST_F(SingleParaTest, EntriesWithinTheirRanges) {
    struct Case {
        uint8_t id;
        uint16_t value;
        int offset;
        uint16_t stored;  // 0xFFFF: the entry is ignored
    } cases[] = {
        {6, 100, 2176, 100},   {6, 101, 2176, 0xFFFF},    {10, 3, 2184, 3},
        {10, 4, 2184, 0xFFFF}, {11, 64, 2186, 64},        {12, 0, 2188, 0},
        {13, 100, 2190, 100},  {13, 200, 2190, 0xFFFF},   {21, 5, 2272 + 8, 5},
        {29, 2, 2298 + 8, 2},  {37, 6, 2324 + 8, 0xFFFF}, {45, 1, 2350 + 8, 1},
        {50, 3, 2376 + 8, 3},  {51, 4, 2402 + 8, 4},      {60, 0, 2116, 1},
        {60, 1, 2116, 0},      {60, 2, 2116, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "id " << int(c.id) << " value " << c.value);
        ram.setWord(c.offset, 0xABCD);
        ScalerRequest::take();
        EXPECT_EQ(send({{c.id, c.value}}), 2);
        EXPECT_EQ(answer_, (std::vector<uint8_t>{0, 0x31}));
        bool ignored = c.stored == 0xFFFF;
        EXPECT_EQ(ram.word(c.offset), ignored ? 0xABCD : c.stored);
        EXPECT_EQ(ScalerRequest::peek(), ignored ? 0 : 1);
    }
}

TEST_F(SingleParaTest, SeveralEntriesAndATrailingFragment) {
    Request r = Request::local(0xB0);
    r.u8(0x31).u8(0).u8(6).u16(30).u8(11).u16(40).u8(12).u8(0x10);  // last entry cut
    EXPECT_EQ(r.send(), 2);
    EXPECT_EQ(ram.word(2176), 30);
    EXPECT_EQ(ram.word(2186), 40);
    EXPECT_EQ(ram.word(2188), 0);
}

TEST_F(SingleParaTest, WindowOptionOfSelectedWindow) {
    ram.setWord(2112, 2);
    send({{93, 1}});
    const uint8_t* record = ram.ram_para + KelRamPara::windowOffset(2);
    EXPECT_EQ(record[20], 100);
    EXPECT_EQ(record[21], 128);
    send({{93, 0}});
    EXPECT_EQ(record[20], 0);

    ram.setWord(2112, 9);  // no such window: nothing is touched
    uint8_t before[KelRamPara::kImageSize];
    std::memcpy(before, ram.ram_para, sizeof before);
    send({{93, 1}});
    EXPECT_EQ(std::memcmp(before, ram.ram_para, sizeof before), 0);
}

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
        std::memset(ram.ram_para, 0, KelRamPara::kImageSize);
        ram.ram_para[867] = ram.ram_para[868] = ram.ram_para[869] = 7;
        send({{54, c.value}});
        EXPECT_EQ(ram.ram_para[866], c.mode);
        EXPECT_EQ(ram.ram_para[896], c.fill);
        EXPECT_EQ(ram.ram_para[4095], c.fill);
        EXPECT_EQ(ram.ram_para[868], c.mode ? 0 : 7);
    }
}

TEST_F(SingleParaTest, LedScreenSizeBecomesCanvasAndWindow0) {
    uint8_t* para = fpga.MCU_RAM_PARA_func[0];
    para[56] = 16;    // x0
    para[58] = 8;     // y0
    para[60] = 0x80;  // width 0x0180
    para[61] = 0x01;
    para[62] = 0x40;  // height 0x0040
    ram.setWord(KelRamPara::windowOffset(3), 1);
    message_deal::set_para_sync();
    EXPECT_EQ(ram.word(1378), 0x190);
    EXPECT_EQ(ram.word(1380), 0x48);
    EXPECT_EQ(ram.word(1412), 0x190);
    EXPECT_EQ(ram.word(1422), 0x48);
    EXPECT_EQ(ram.word(KelRamPara::windowOffset(0) + 14), 0x190);
    EXPECT_EQ(ram.word(KelRamPara::windowOffset(0) + 16), 0x48);
    EXPECT_EQ(ram.word(KelRamPara::windowOffset(3)), 0);
    EXPECT_EQ(ScalerRequest::peek(), 1);
}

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

    Request second = Request::card(0x81, 2);
    second.send();
    std::vector<uint8_t> marker(1);
    fpga.drv()->FPGA_SPI_FLASH_VBYONE_READ(3, 0x308000, 1, marker.data());
    EXPECT_EQ(marker[0], 0xAA);
}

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
