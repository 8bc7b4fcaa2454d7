// Register and RAM access to the FPGA: command words, the shadow rules and
// what the FPGA model ends up holding.
#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "hal/sim/fpga_configuration.h"
#include "tests/ledout/led_fixture.h"

namespace {

using FpgaAccessTest = LedTest;

TEST(CommandWord, BuildsTheFourBytesTheFpgaDecodes) {
    struct Case {
        uint32_t word;
        uint32_t expected;
    } cases[] = {
        {fpga_manage::fpga_reg_cmd_to_spi_data(2, 0, 22, 1, 0xFF), 0x00160005},
        {fpga_manage::fpga_reg_cmd_to_spi_data(2, 0, 130, 0, 0xF0), 0xF0820004},
        {fpga_manage::fpga_cmd_to_spi_data(1, 7, 0x000, 0), 0x00000702},
        {fpga_manage::fpga_cmd_to_spi_data(1, 1, 0x1234, 1), 0x02340103},  // 12-bit address
        {fpga_manage::fpga_cmd_to_spi_data(1, 50, 0xFFF, 0), 0x0FFF3202},
    };
    for (const Case& c : cases) EXPECT_EQ(c.word, c.expected) << std::hex << c.expected;
}

TEST_F(FpgaAccessTest, WriteMergesUnderTheMaskAndTheFpgaSeesTheSameValue) {
    fpga_manage::write_fpga_register(41, 0xA5, 0, 0xFF);
    fpga.write_to_register(41, 0x0F, 0xFF, 0);
    EXPECT_EQ(fpga.MCU_REG_func[0][41], 0xAF);
    EXPECT_EQ(board->fpga().reg(41), 0xAF);
    // A mask leaves the FPGA's other bits alone even when the shadow is stale.
    fpga_manage::write_fpga_register(41, 0x00, 0, 0xF0);
    fpga.write_to_register(41, 0x01, 0x00, 0);
    EXPECT_EQ(board->fpga().reg(41), 0x0E);
}

TEST_F(FpgaAccessTest, SoftwareAndUnusedRegistersNeverReachTheBus) {
    board->fpga().resetCounters();
    fpga.MCU_REG_func[0][70] = 0x33;
    fpga.read_from_register(70, 0);
    fpga.write_to_register(70, 0x0F, 0x05, 0);
    fpga.write_to_register(100, 0xFF, 0x05, 0);
    fpga.write_to_register(171, 0xFF, 0x05, 0);
    EXPECT_EQ(fpga.MCU_REG_func[0][70], 0x35);
    EXPECT_EQ(fpga.MCU_REG_func[0][100], 0);
    EXPECT_EQ(board->fpga().counters().transactions, 0u);
}

// The links read the shadows (device values, register reads, the
// pass-through's port checks) while the manager thread refreshes them from the
// FPGA; under ThreadSanitizer an unguarded shadow fails this case.
TEST_F(FpgaAccessTest, ShadowIsReadWhileAnotherThreadRefreshesIt) {
    fpga_manage::write_fpga_register(41, 0x5A, 0, 0xFF);
    std::promise<void> reading;
    std::atomic<bool> done{false};
    std::thread manager([&] {
        reading.get_future().wait();
        for (int i = 0; i < 300; ++i) fpga.read_from_register(41, 0);
        done = true;
    });
    std::set<int> seen;
    for (int reads = 0; reads == 0 || !done; ++reads) {
        seen.insert(fpga.MCU_REG_func[0][41]);
        if (reads == 0) reading.set_value();
    }
    manager.join();
    for (int v : seen) EXPECT_TRUE(v == 0 || v == 0x5A) << v;
    EXPECT_EQ(fpga.MCU_REG_func[0][41], 0x5A);
}

TEST_F(FpgaAccessTest, MailboxBitsNeverStaySetInTheFpga) {
    fpga.write_to_register(2, 0xFF, 0x0F, 0);
    EXPECT_EQ(board->fpga().reg(2), 0x09);
    EXPECT_EQ(fpga.MCU_REG_func[0][2], 0x09);
}

TEST_F(FpgaAccessTest, RamBlocksRoundTripPerUnitAndBank) {
    Bytes a(600), b(600);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = static_cast<uint8_t>(i), b[i] = static_cast<uint8_t>(~i);
    fpga_manage::write_fpga_ram(a.data(), 0x1100, 600, 33, 0);  // lands at 0x100
    fpga_manage::write_fpga_ram(b.data(), 0x100, 600, 33, 1);
    Bytes backA(600), backB(600);
    fpga_manage::read_fpga_ram(backA.data(), 0x100, 600, 33, 0);
    fpga_manage::read_fpga_ram(backB.data(), 0x100, 600, 33, 1);
    EXPECT_EQ(backA, a);
    EXPECT_EQ(backB, b);
    EXPECT_EQ(board->fpga(0).ram(33, 0x100, 4), Bytes(a.begin(), a.begin() + 4));
}

TEST_F(FpgaAccessTest, SilentFpgaReadsAllOnes) {
    auto config = cards({1});
    config.fpga.silent = true;
    install(config);
    uint8_t v = 0;
    fpga_manage::read_fpga_register(31, &v, 0);
    EXPECT_EQ(v, 0xFF);
}

TEST_F(FpgaAccessTest, ControlBitSixReloadsTheLogicOnlyAfterAnUpdateHeader) {
    auto config = cards({1});
    config.fpga.reloadMs = 30;
    install(config);
    uint8_t newer[4] = {config.fpga.version[0], config.fpga.version[1], config.fpga.version[2], 33};
    // The image in flash is newer than the one running.
    board->fpgaFlash(0).poke(0, hal::sim::fpga_configuration::make(newer, 0x1000));
    fpga_manage::write_fpga_register(41, 0x5A, 0, 0xFF);
    // At every bring-up the bit acknowledges the block of bank 50: nothing more.
    fpga_manage::write_fpga_register(23, 0x40, 0, 0x40);
    fpga_manage::write_fpga_register(23, 0x00, 0, 0x40);
    EXPECT_FALSE(board->fpga().reloading());
    EXPECT_EQ(board->fpga().reg(41), 0x5A);

    Bytes header(256, 0x11);
    fpga_manage::write_fpga_ram(header.data(), 0, 256, 10, 0);
    fpga_manage::write_fpga_register(23, 0x40, 0, 0x40);
    EXPECT_TRUE(board->fpga().reloading());
    uint8_t v = 0;
    fpga_manage::read_fpga_register(31, &v, 0);
    EXPECT_EQ(v, 0xFF);  // the logic answers nothing meanwhile
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_FALSE(board->fpga().reloading());
    EXPECT_EQ(board->fpga().reloads(), 1);
    EXPECT_EQ(board->fpga().reg(41), 0);  // started over
    EXPECT_EQ(board->fpga().ram(10, 0, 1), Bytes{0});
    fpga_manage::read_fpga_register(31, &v, 0);
    EXPECT_EQ(v, 33);
}

}  // namespace
