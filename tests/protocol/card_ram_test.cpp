/*
 * Tests the card RAM write (0x60) and read (0x61) requests. Each is addressed by a 32-bit value
 * whose top byte picks an area, as the cases show: parameter, transmit, zoom, table 50, command
 * and extended RAM. The helpers send a request and check the answer's length. bank() reads a
 * simulated FPGA bank directly, so a test can see where a write landed. Tests also cover the
 * Ethernet mirror of the port origins, a second unit, and reads made during a manager rebuild.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>

#include "hal/sim/fpga_model.h"
#include "tests/protocol/protocol_fixture.h"
#include "video/c331_manage.h"

namespace {

using Bytes = std::vector<uint8_t>;

class CardRamTest : public ProtocolTest {
protected:
    // Answers one status byte: 0 when written, 1 when the range is refused.
    uint8_t write(uint32_t address, const Bytes& data, uint8_t unitByte = 1) {
        Request r = Request::card(0x60, unitByte);
        r.block(address, static_cast<uint16_t>(data.size())).bytes(data);
        EXPECT_EQ(r.send(), 1);
        return r.status();
    }
    // Empty when refused.
    Bytes read(uint32_t address, uint16_t n, uint8_t unitByte = 1) {
        Request r = Request::card(0x61, unitByte);
        r.block(address, n);
        // A refused read answers two bytes. An accepted one answers the status followed by n data
        // bytes.
        int answer = r.send();
        if (r.status() != 0) {
            EXPECT_EQ(answer, 2);
            return {};
        }
        EXPECT_EQ(answer, n + 1);
        return r.data(n);
    }
    Bytes bank(int number, uint32_t address, uint32_t n, int unit = 0) {
        Bytes out(n);
        fpga_manage::read_fpga_ram(out.data(), address, n, number, unit);
        return out;
    }
};

TEST_F(CardRamTest, AreaLimits) {
    struct Case {
        const char* name;
        uint32_t address;
        uint16_t n;
        uint8_t status;
    } cases[] = {
        {"parameter end", 0x000003FC, 4, 0},     {"parameter past end", 0x000003FC, 5, 1},
        {"parameter bit 12", 0x00001000, 1, 1},  // extended by bits 11-23, past its end
        {"extended whole", 0x00000800, 1024, 0}, {"extended past end", 0x00000801, 1024, 1},
        {"transmit table", 0x01002000, 1024, 0}, {"transmit past end", 0x01002001, 1024, 1},
        {"zoom table", 0x0200F3F0, 16, 0},       {"zoom high bits", 0x0210F000, 1, 1},
        {"table 50", 0x040003FF, 1, 0},          {"command", 0x05000400, 1, 1},
        {"extended by type", 0x060003FF, 1, 0},  {"no area", 0x07000400, 1, 1},
        {"no area inside", 0x0F000000, 4, 0},
    };
    // Each range is both written and read, and a refused range must also read back empty. For
    // example, 0x3FC with 4 bytes ends at 0x400 and passes, while 5 bytes are refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(write(c.address, Bytes(c.n, 0x5A)), c.status);
        EXPECT_EQ(read(c.address, c.n).size(), c.status ? 0u : c.n);
    }
}

TEST_F(CardRamTest, ParameterRamRoundTripAndPortOrigins) {
    const Bytes origin{0x10, 0x00, 0x20, 0x00};
    // Offset 8 lands at offset 8 of bank 1 and at bytes 4..7 of unit 0's Ethernet mirror.
    ASSERT_EQ(write(8, origin), 0);
    EXPECT_EQ(bank(1, 8, 4), origin);
    EXPECT_EQ(Bytes(fpga.MCU_RAM_ETH_BACK_PARA_func[0] + 4, fpga.MCU_RAM_ETH_BACK_PARA_func[0] + 8),
              origin);
    // Bytes outside the written range are not copied.
    EXPECT_EQ(fpga.MCU_RAM_ETH_BACK_PARA_func[0][0], 0);

    // Reads show the stored origins, whatever the FPGA holds there.
    fpga.MCU_RAM_ETH_BACK_PARA_func[0][5] = 0x99;
    // Offset 9 maps to mirror byte 5. The 0x99 placed there directly comes back in place of the
    // written 0x00.
    EXPECT_EQ(read(6, 6), (Bytes{0, 0, 0x10, 0x99, 0x20, 0}));
}

TEST_F(CardRamTest, ParameterRamStraddlingAMirroredField) {
    ASSERT_EQ(write(10, {1, 2, 3}), 0);  // bytes 10, 11 mirrored, 12 not
    uint8_t* net = fpga.MCU_RAM_ETH_BACK_PARA_func[0];
    // Mirror bytes 4 and 5 keep their zeros. Only offsets 10 and 11 reach bytes 6 and 7.
    EXPECT_EQ(Bytes(net + 4, net + 8), (Bytes{0, 0, 1, 2}));
}

// A PC tool reads the parameter and extended RAM while the manager thread
// rebuilds the images (the bring-up after a reset) and switches the screen:
// each read answers whole, and under ThreadSanitizer an unguarded image fails
// this case.
TEST_F(CardRamTest, RamIsReadWhileTheManagerThreadRebuildsIt) {
    std::promise<void> reading;
    std::atomic<bool> done{false};
    std::thread manager([&] {
        // The manager waits until the first pair of reads has run, so its rebuilds overlap the
        // reads instead of finishing before them.
        reading.get_future().wait();
        for (int i = 0; i < 10; ++i) {
            fpga.fpgainit(0);
            fpga.SCREEN_fpgactrl_status(i % 2);
        }
        done = true;
    });
    // Reads run at least once and keep going until the manager's ten rebuild-and-switch rounds
    // end. Each read must answer in full.
    for (int reads = 0; reads == 0 || !done; ++reads) {
        EXPECT_EQ(read(0, 256).size(), 256u);
        EXPECT_EQ(read(0x800, 64).size(), 64u);
        if (reads == 0) reading.set_value();
    }
    manager.join();
}

TEST_F(CardRamTest, SecondUnitHasItsOwnImages) {
    // The second unit answers from its own image only while its state register says running.
    fpga.MCU_REG_func[1][fpga_manage::kRegState] = fpga_manage::kStateRunning;
    ASSERT_EQ(write(100, {7}, 2), 0);
    EXPECT_EQ(read(100, 1, 2), Bytes{7});
    EXPECT_EQ(fpga.MCU_RAM_PARA_func[0][100], 0);
    fpga.MCU_REG_func[1][fpga_manage::kRegState] = 0;
    EXPECT_EQ(read(100, 1, 2), Bytes{0});  // not running: zeros
}

TEST_F(CardRamTest, HalfValueFlagHalvesMeasuredWidth) {
    hal::sim::FpgaBehaviour measuring;
    measuring.videoWidth = 0x0F00;  // the card measures lines of 3840 pixels
    root.board().fpga().setBehaviour(measuring);
    fpga.write_to_register(3, 0xC0, 0xC0, 0);  // once its video link is trained
    c331_manage::pInstance()->half_value = 1;
    // 0x0F00 is 3840, and halved it is 1920 = 0x0780. That value is read at offsets 116..117,
    // lowest byte first, and offset 115 gives 0.
    EXPECT_EQ(read(115, 3), (Bytes{0, 0x80, 0x07}));
    EXPECT_EQ(read(117, 1), Bytes{0x07});
    c331_manage::pInstance()->half_value = 0;
    EXPECT_EQ(read(116, 2), (Bytes{0x00, 0x0F}));
}

TEST_F(CardRamTest, TransmitTableWithoutSubAreaWritesNothing) {
    // Both tables are zeroed first, so any stray write would show.
    std::memset(fpga.MCU_RAM_TX_func[0], 0, fpga_manage::kRamSize);
    std::memset(fpga.MCU_RAM_RX_func[0], 0, fpga_manage::kRamSize);
    EXPECT_EQ(write(0x01000010, {1, 2}), 0);
    EXPECT_EQ(fpga.MCU_RAM_TX_func[0][0], 0);
    EXPECT_EQ(fpga.MCU_RAM_RX_func[0][0], 0);
    EXPECT_EQ(bank(1, 0x10, 2), (Bytes{0, 0}));
}

TEST_F(CardRamTest, TablesGoToTheirBanks) {
    struct Case {
        uint32_t address;
        int bank;
    } cases[] = {
        {0x01002010, 3}, {0x01003010, 4}, {0x02000010, 33}, {0x02005010, 38}, {0x04000010, 50}};
    // Each case writes a fresh value, 0x31 to 0x35. A bank still holding an earlier case's byte
    // cannot pass.
    uint8_t value = 0x30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        ++value;
        ASSERT_EQ(write(c.address, {value}), 0);
        EXPECT_EQ(bank(c.bank, 0x10, 1), Bytes{value});
        EXPECT_EQ(read(c.address, 1), Bytes{value});
    }
}

TEST_F(CardRamTest, CommandRamIsKeptByTheProcessor) {
    ASSERT_EQ(write(0x05000000, {4, 5}), 0);
    EXPECT_EQ(fpga_manage::MCU_RAM_CMD[1], 5);
    EXPECT_EQ(read(0x05000000, 2), (Bytes{4, 5}));
}

TEST_F(CardRamTest, ExtendedRamHandsOverMulticastAndRefreshesOnRead) {
    Bytes block(300, 0);
    block[49] = 0xFF;
    block[257] = 0x42;
    fpga.multicast_pending = 1;
    // Byte 257 of the block becomes the multicast value and clears the pending flag. Byte 49,
    // written as 0xFF, is stored as 0xBF, with bit 6 clear.
    ASSERT_EQ(write(0x06000000, block), 0);
    EXPECT_EQ(fpga.multicast_pending, 0);
    EXPECT_EQ(fpga.multicast_value, 0x42);
    EXPECT_EQ(fpga_manage::MCU_RAM_EXTEND[49], 0xBF);

    fpga.MCU_REG_func[0][64] = 12;
    // Read through type 0, byte 49 comes back as 0x9F, with bit 5 also clear. Byte 28 is refreshed
    // from register 64, and byte 95 keeps the written 0xFF.
    Bytes ext = read(0x00000800, 96);  // the same image through type 0, bit 11
    EXPECT_EQ(ext[49], 0x9F);
    EXPECT_EQ(ext[28], 12);
    EXPECT_EQ(ext[95], 0xFF);
}

}  // namespace
