/*
 * Checks flash access through the C331 manager on the simulated chip: paged writes and reads,
 * erases by unit kind, giving up on a flash that stays busy, and the flash image kept in the
 * board's state file. Page flushes are counted by writes of the flash address register's top byte
 * in bank 4.
 */
#include <chrono>
#include <numeric>

#include "tests/video/scaler_fixture.h"

namespace {

namespace r = c331reg;
using FlashTest = ScalerTest;

std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    // Values wrap modulo 256 and neighbours differ by 7, so a shifted byte shows: seed 0x20 gives
    // 0x20, 0x27, 0x2E.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

// Writes of the flash address register (its top byte completes one).
int addressWrites(const hal::sim::C331Model& chip) {
    int n = 0;
    for (const auto& w : chip.log())
        if (w.bank == 4 && w.address == r::addressOf(r::kSflAddress) + 3) ++n;
    return n;
}

TEST_F(FlashTest, PagesAreFlushedAtEveryPageEndAndOnceAtTheEnd) {
    struct Case {
        uint32_t address, length;
        // The cases imply 256-byte pages: 0x20F0 with 32 bytes flushes at 0x2100 and again at the
        // end, while 0x40FF with 1 byte ends on 0x4100 and flushes once.
        int flushes;
    } cases[] = {
        {0x0000, 256, 1},  // ends on the boundary: flushed in the loop only
        {0x0000, 257, 2}, {0x1010, 16, 1}, {0x20F0, 32, 2}, {0x3000, 512, 2}, {0x40FF, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        std::vector<uint8_t> data = pattern(c.length, static_cast<uint8_t>(c.address >> 8));
        chip().clearLog();
        ASSERT_EQ(m->write_flash(m->c331_fd, c.address, c.length, data.data()), 0);
        // Two writes of the start address, then one per flush.
        EXPECT_EQ(addressWrites(chip()), 2 + c.flushes);
        // The chip's stored bytes are checked before read_flash, so a mismatch points at the write
        // path or the read path.
        EXPECT_EQ(chip().flashRead(c.address, c.length), data);
        std::vector<uint8_t> back(c.length);
        ASSERT_EQ(m->read_flash(m->c331_fd, c.address, c.length, back.data()), 0);
        EXPECT_EQ(back, data);
    }
}

TEST_F(FlashTest, EraseUnitsByKind) {
    struct Case {
        uint32_t startSector, count;
        // Kind 0 erases 4 KiB units, 1 erases 32 KiB, any other 64 KiB; sectors count 4 KiB, so
        // sector 16 is 0x10000 and three 32 KiB units end at 0x28000.
        int kind;
        uint32_t first, end;  // erased byte range
    } cases[] = {
        {16, 3, 1, 0x10000, 0x28000},  // three 32 KiB blocks from 0x10000
        {5, 2, 0, 0x5000, 0x7000},
        {32, 1, 2, 0x20000, 0x30000},
        {32, 1, 7, 0x20000, 0x30000},  // any other kind is 64 KiB
        {16, 0, 1, 0, 0},              // nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startSector);
        std::vector<uint8_t> zeros(0x40000, 0);
        ASSERT_EQ(m->write_flash(m->c331_fd, 0, static_cast<uint32_t>(zeros.size()), zeros.data()),
                  0);
        ASSERT_EQ(m->erase_flash(m->c331_fd, c.startSector, c.count, c.kind), 0);
        std::vector<uint8_t> all = chip().flashRead(0, 0x40000);
        for (uint32_t a = 0; a < all.size(); a += 0x400)
            ASSERT_EQ(all[a], a >= c.first && a < c.end ? 0xFF : 0x00) << std::hex << a;
        // Sampling every 1 KiB misses the range's last byte, so it is checked on its own; with no
        // range, byte 0 must stay zero.
        ASSERT_EQ(all[c.end ? c.end - 1 : 0], c.end ? 0xFF : 0x00);
        m->erase_flash(m->c331_fd, 0, 4, 2);
    }
}

TEST_F(FlashTest, AFlashThatStaysBusyIsGivenUpOn) {
    chip().setFlashStuck(true);
    uint8_t byte = 0x5A;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m->write_flash(m->c331_fd, 0x100, 1, &byte), 255);
    EXPECT_EQ(m->read_flash(m->c331_fd, 0x100, 1, &byte), 255);
    EXPECT_EQ(m->erase_flash(m->c331_fd, 0, 2, 0), 255);  // the first unit fails: no second
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 10.0);
    // The write and the read are each expected to wait out a page timeout, and the erase one erase
    // timeout, since it stops after its first unit.
    EXPECT_GE(seconds,
              (2 * c331_manage::kFlashPageTimeoutMs + c331_manage::kFlashEraseTimeoutMs) / 1000.0);
}

TEST_F(FlashTest, ContentLivesInTheBoardsStateFile) {
    std::vector<uint8_t> data = pattern(300, 9);
    ASSERT_EQ(m->write_flash(m->c331_fd, 0x123456, 300, data.data()), 0);
    hal::sim::C331Model again(root.board().stateDir() + "/c331_flash.bin");
    EXPECT_EQ(again.flashRead(0x123456, 300), data);
    // Flash just past what was written reads back erased, as 0xFF.
    EXPECT_EQ(again.flashRead(0x123456 + 300, 1), std::vector<uint8_t>{0xFF});
}

}  // namespace
