// The sending card's SPI NOR flash through the driver, against the flash chip
// model: what reaches the chip, the opcodes' rules, and the fault answers.
#include <numeric>

#include "tests/ledout/led_fixture.h"

namespace {

// The driver calls use unit 2 while chip() peeks board->fpgaFlash(0); every case here relies on
// unit 2 reaching that chip, and on the driver returning 1 for success and 0 for refusal.
class FlashLinkTest : public LedTest {
protected:
    fpga_drv& drv() { return *fpga.drv(); }
    hal::sim::SpiNorFlash& chip() { return board->fpgaFlash(0); }
    // Byte i is seed + 7*i truncated to 8 bits, so seed 0x10 gives 0x10, 0x17, 0x1E; since 7 is
    // odd the bytes repeat only every 256, so data shifted within a page would not match.
    Bytes pattern(size_t n, uint8_t seed) {
        Bytes b(n);
        for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
        return b;
    }
    // The driver gets four zero bytes ahead of the data and a length that counts only the data.
    int program(uint32_t address, const Bytes& data) {
        Bytes buf(4 + data.size());
        std::copy(data.begin(), data.end(), buf.begin() + 4);
        return drv().FPGA_SPI_FLASH_VBYONE_WRITE(2, address, buf.data(),
                                                 static_cast<uint32_t>(data.size()));
    }
    Bytes peek(uint32_t address, size_t n) {
        Bytes b(n);
        chip().peek(address, b.data(), n);
        return b;
    }
};

TEST_F(FlashLinkTest, ProgramSplitsAtPageBoundariesAndLandsExactly) {
    struct Case {
        uint32_t address;
        size_t length;
        // Worked counts: 0x10 plus 300 fills 240 bytes to 0x100 and then 60; 0x80 plus 1000 takes
        // 128, three whole pages (768), then 104, which makes five programs.
        uint64_t pagePrograms;  // data transfers with the 0x02 header
    } cases[] = {
        {0x000010, 300, 2},                       // 240 to the page end, then 60
        {0x000100, 256, 1},                       // one whole page, no tail
        {0x0001FF, 1, 1},    {0x7FFF00, 256, 1},  // last page of the chip
        {0x000080, 1000, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // The 4 KiB sector index is address / 4096, so 0x7FFF00 erases sector 2047, the last one.
        // The erase is needed for the 0xFF check on the byte after the data.
        ASSERT_EQ(drv().FPGA_SPI_FLASH_VBYONE_ERASE(2, c.address / 4096, 0, 1), 1);
        Bytes data = pattern(c.length, static_cast<uint8_t>(c.address));
        chip().resetCounters();
        ASSERT_EQ(program(c.address, data), 1);
        auto n = chip().counters();
        EXPECT_EQ(n.bytesProgrammed, c.length);
        // Each page: write enable, header+data, and at least one status read.
        EXPECT_EQ(n.transfers - n.statusReads, 2 * c.pagePrograms);
        EXPECT_EQ(peek(c.address, c.length), data);
        EXPECT_EQ(peek(c.address + static_cast<uint32_t>(c.length), 1), Bytes{0xFF});
        Bytes back(c.length);
        ASSERT_EQ(drv().FPGA_SPI_FLASH_VBYONE_READ(2, c.address, static_cast<uint32_t>(c.length),
                                                   back.data()),
                  1);
        EXPECT_EQ(back, data);
    }
}

TEST_F(FlashLinkTest, BoundsAreRefusedWithoutTouchingTheBus) {
    struct Case {
        uint32_t start;
        int kind;
        uint32_t count;
        int result;
    } cases[] = {
        {2032, 2, 1, 1}, {2033, 2, 1, 0}, {2047, 0, 1, 1}, {2048, 0, 1, 0},
        {2040, 1, 1, 1}, {2041, 1, 1, 0}, {0, 3, 1, 0},    {100, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        chip().resetCounters();
        EXPECT_EQ(drv().FPGA_SPI_FLASH_VBYONE_ERASE(2, c.start, c.kind, c.count), c.result);
        if (!c.result) {
            EXPECT_EQ(chip().counters().transfers, 0u);
        }
    }
    Bytes one(5);
    chip().resetCounters();
    // A two-byte write at 0x7FFFFF runs past the chip and a zero-length write is refused, both
    // before any transfer.
    EXPECT_EQ(drv().FPGA_SPI_FLASH_VBYONE_WRITE(2, 0x7FFFFF, one.data(), 2), 0);
    EXPECT_EQ(drv().FPGA_SPI_FLASH_VBYONE_WRITE(2, 0, one.data(), 0), 0);
    EXPECT_EQ(drv().FPGA_SPI_FLASH_VBYONE_READ(2, 0x7FFFFF, 2, one.data()), 0);
    EXPECT_EQ(chip().counters().transfers, 0u);
}

TEST_F(FlashLinkTest, ReadsMoveAtMost2048BytesPerTransfer) {
    for (auto [length, transfers] :
         {std::pair<uint32_t, uint64_t>{2048, 1}, {2049, 2}, {5000, 3}}) {
        Bytes out(length);
        chip().resetCounters();
        ASSERT_EQ(drv().FPGA_SPI_FLASH_VBYONE_READ(2, 0x1000, length, out.data()), 1);
        EXPECT_EQ(chip().counters().transfers, transfers) << length;
    }
}

TEST_F(FlashLinkTest, ChipKeepsNorRules) {
    // Programming only clears bits; an erase of the unit brings back 0xFF.
    ASSERT_EQ(program(0x20000, {0xF0, 0x0F}), 1);
    ASSERT_EQ(program(0x20000, {0x3C, 0xFF}), 1);
    // Programming ANDs the bits in: 0xF0 & 0x3C gives 0x30, and 0x0F & 0xFF keeps 0x0F.
    EXPECT_EQ(peek(0x20000, 2), (Bytes{0x30, 0x0F}));
    ASSERT_EQ(program(0x2F000, {0x00}), 1);
    // A 64 KiB erase clears the whole aligned block, not more.
    ASSERT_EQ(program(0x30000, {0x11}), 1);
    // Sector 0x20 is address 0x20000, and kind 2 clears 0x20000 to 0x2FFFF, so 0x2F000 is erased
    // and 0x30000 keeps its 0x11.
    ASSERT_EQ(drv().FPGA_SPI_FLASH_VBYONE_ERASE(2, 0x20, 2, 1), 1);
    EXPECT_EQ(peek(0x20000, 2), (Bytes{0xFF, 0xFF}));
    EXPECT_EQ(peek(0x2F000, 1), Bytes{0xFF});
    EXPECT_EQ(peek(0x30000, 1), Bytes{0x11});

    // Without write enable the chip ignores a page program.
    uint8_t raw[5] = {0x02, 0x00, 0x40, 0x00, 0x00};
    Bytes rx(5, 0xFF);
    board->pads().write(hal::soc::kWindowBase + hal::soc::pads::kSpiSel0, 0);
    board->pads().write(hal::soc::kWindowBase + hal::soc::pads::kFlash0Acc, 0);
    chip().transfer(raw, rx.data(), 5);
    EXPECT_EQ(peek(0x4000, 1), Bytes{0xFF});
    // Not selected through the access pad: the chip does not hear the bus.
    board->pads().write(hal::soc::kWindowBase + hal::soc::pads::kFlash0Acc, 0x10);
    uint8_t we = 0x06;
    chip().transfer(&we, rx.data(), 1);
    board->pads().write(hal::soc::kWindowBase + hal::soc::pads::kFlash0Acc, 0);
    chip().transfer(raw, rx.data(), 5);
    EXPECT_EQ(peek(0x4000, 1), Bytes{0xFF});
}

TEST_F(FlashLinkTest, EveryRoutineLeavesTheBusLinesReleased) {
    using namespace hal::soc::pads;
    Bytes buf(8);
    drv().FPGA_SPI_FLASH_VBYONE_READ(2, 0, 4, buf.data());
    drv().FPGA_SPI_FLASH_SSTF016B_RD_UID(2, buf.data());
    // Unit 3 is also covered, so both chips' pads are checked.
    drv().FPGA_SPI_FLASH_VBYONE_ERASE(3, 0, 0, 1);
    for (uint32_t pad : {kSpiSel0, kSpiSel1, kFlash0Acc, kFlash1Acc})
        EXPECT_EQ(board->pads().pad(pad), kPadReleased) << std::hex << pad;
}

TEST_F(FlashLinkTest, UniqueIdDiffersPerChipAndIsStable) {
    Bytes a(8), b(8), again(8);
    drv().FPGA_SPI_FLASH_SSTF016B_RD_UID(2, a.data());
    drv().FPGA_SPI_FLASH_SSTF016B_RD_UID(3, b.data());
    drv().FPGA_SPI_FLASH_SSTF016B_RD_UID(2, again.data());
    EXPECT_NE(a, b);
    EXPECT_EQ(a, again);
    // An answer of all 0xFF does not count as an ID.
    EXPECT_NE(a, Bytes(8, 0xFF));
}

TEST_F(FlashLinkTest, ContentSurvivesARestartOfTheBoard) {
    ASSERT_EQ(program(0x308000, {0xAA}), 1);
    install(cards({1}));
    Bytes back(1);
    ASSERT_EQ(drv().FPGA_SPI_FLASH_VBYONE_READ(2, 0x308000, 1, back.data()), 1);
    EXPECT_EQ(back, Bytes{0xAA});
}

TEST_F(FlashLinkTest, FaultyChipsAreReportedNotHung) {
    auto config = cards({1});
    // With failVerify the program still reports 1, and only the chip's content shows the failure.
    config.flash.failVerify = true;
    install(config);
    Bytes data = pattern(64, 3);
    ASSERT_EQ(program(0x1000, data), 1);  // the chip says nothing; a read-back shows it
    EXPECT_NE(peek(0x1000, 64), data);

    config.flash.failVerify = false;
    config.flash.busyForever = true;
    install(config);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(drv().FPGA_SPI_FLASH_VBYONE_ERASE(2, 0, 0, 1), 0);
    EXPECT_EQ(program(0x1000, data), 0);
    // With busyForever the erase and the program must return 0 on their own, well inside ten
    // seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
