/*
 * Checks the card-information requests: the version blocks of the processor and of a sending card
 * (0x82), the flash unique ID (0x83), and the update start (0x84), which copies a flash header
 * into FPGA RAM and reloads the logic. Each test sets fixture or simulator state first. It then
 * compares the answer bytes, which start at offset 10.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "hal/sim/fpga_model.h"
#include "tests/protocol/protocol_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

class CardInfoTest : public ProtocolTest {};

TEST_F(CardInfoTest, VersionOfTheProcessor) {
    g_update_status = 1;
    // The tick count is held at 0x01020304 * 20. The last four answer bytes, 4, 3, 2, 1, are that
    // count divided by 20, lowest byte first.
    G_timeTicks.hold(0x01020304 * 20);
    Request r = Request::local(0x82);
    ASSERT_EQ(r.send(), 17);
    Bytes answer;
    for (int i = 10; i < 27; ++i) answer.push_back(r.at(i));
    EXPECT_EQ(answer, (Bytes{0, 1, 8, 0x52, 0x8D, 11, 0, 0x28, 7, 0x24, 2, 0, 0, 4, 3, 2, 1}));
}

TEST_F(CardInfoTest, VersionOfTheSendingCard) {
    G_timeTicks.hold(0);
    auto* regs = fpga.MCU_REG_func[1];
    regs[21] = 0x15;
    regs[28] = 0x1C;
    regs[29] = 0x1D;
    regs[30] = 0x1E;
    regs[31] = 0x1F;
    fpga.firmware_state = 0x42;
    Request r = Request::card(0x82, 2);
    ASSERT_EQ(r.send(), 17);
    Bytes answer;
    for (int i = 10; i < 27; ++i) answer.push_back(r.at(i));
    EXPECT_EQ(answer,
              (Bytes{0, 0x15, 0, 0x3C, 11, 11, 0x1C, 0x1D, 0x1E, 0x1F, 0, 0, 0x42, 0, 0, 0, 0}));
}

TEST_F(CardInfoTest, UniqueIdOnlyForTheSendingCard) {
    // A local request is refused with one status byte of 1 and no ID.
    Request local = Request::local(0x83);
    EXPECT_EQ(local.send(), 1);
    EXPECT_EQ(local.status(), 1);

    Bytes ids[2];
    for (uint8_t unitByte : {1, 2}) {
        Request r = Request::card(0x83, unitByte);
        ASSERT_EQ(r.send(), 9);
        EXPECT_EQ(r.status(), 0);
        ids[unitByte - 1] = r.data(8);
        Bytes chip(8);
        // The ID is compared with the driver's UID read, called with unitByte + 1. The two units
        // must answer different IDs.
        fpga.drv()->FPGA_SPI_FLASH_SSTF016B_RD_UID(unitByte + 1, chip.data());
        EXPECT_EQ(ids[unitByte - 1], chip);
    }
    EXPECT_NE(ids[0], ids[1]);
}

TEST_F(CardInfoTest, StartUpdateCopiesHeaderAndReloads) {
    Bytes header(4 + 256);
    for (int i = 0; i < 256; ++i) header[4 + i] = static_cast<uint8_t>(255 - i);
    fpga.drv()->FPGA_SPI_FLASH_VBYONE_ERASE(2, 0x301, 0, 1);
    const Bytes expected(header.begin() + 4, header.end());
    // The driver builds each page's command in front of its data: the buffer is used up.
    fpga.drv()->FPGA_SPI_FLASH_VBYONE_WRITE(2, 0x301001, header.data(), 256);
    // The simulated card reloads in 20 ms. Each accepted case waits 30 ms, so the logic is back
    // before the next request.
    hal::sim::FpgaBehaviour quick;
    quick.reloadMs = 20;
    root.board().fpga().setBehaviour(quick);

    // An empty payload or the single byte 0x02 starts the update. The byte 0x01, or any second
    // byte, is refused with status 1 and no reload.
    struct Case {
        std::vector<uint8_t> payload;
        uint8_t status;
    } cases[] = {{{}, 0}, {{0x02}, 0}, {{0x01}, 1}, {{0x02, 0x00}, 1}};
    int reloads = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload.size());
        fpga.fpga_reload = 0;
        Request r = Request::card(0x84);
        r.bytes(c.payload);
        EXPECT_EQ(r.send(), 1);
        EXPECT_EQ(r.status(), c.status);
        EXPECT_EQ(fpga.fpga_reload, c.status == 0 ? 1 : 0);
        if (c.status != 0) continue;
        // The header went to bank 10, and register 23 bit 6 started the reload.
        EXPECT_EQ(root.board().fpga().ram(10, 0, 256), expected);
        EXPECT_TRUE(root.board().fpga().reloading());
        EXPECT_EQ(root.board().fpga().reloads(), ++reloads);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the logic is back
    }

    Request local = Request::local(0x84);
    local.u8(0x55).u8(0x55);
    local.send();
    EXPECT_EQ(local.status(), 0);
}

}  // namespace
