/*
 * Checks the C331 register driver against the simulated chip, which logs each byte written and
 * counts frames. The driver is expected to send a bank-select frame only when the bank differs
 * from its cached one, then one frame per byte. Tests reset that cache with init_reg_acc_param and
 * clear the log and counters before measuring an access.
 */
#include "video/c331_drv.h"

#include "tests/video/scaler_fixture.h"

namespace hal::sim {
// Lets failure messages print a logged write as {bank,address,value} numbers.
void PrintTo(const C331Model::Write& w, std::ostream* os) {
    *os << "{" << int(w.bank) << "," << int(w.address) << "," << int(w.value) << "}";
}
}  // namespace hal::sim

namespace {

namespace r = c331reg;
using Write = hal::sim::C331Model::Write;

using DriverTest = ScalerTest;

TEST_F(DriverTest, WritesEveryByteLowestAddressFirst) {
    struct Case {
        const char* name;
        uint32_t code;
        uint32_t value;
        // Added to the code's bank: 0x0C plus 32 gives bank 0x2C in the second case.
        int bankOffset;
        std::vector<Write> log;
    } cases[] = {
        {"four bytes",
         r::code(0x0D, 0x10, 4),
         0x11223344,
         0,
         {{0x0D, 0x10, 0x44}, {0x0D, 0x11, 0x33}, {0x0D, 0x12, 0x22}, {0x0D, 0x13, 0x11}}},
        {"two bytes on channel 2",
         r::code(0x0C, 0x3A, 2),
         0xABCD,
         32,
         {{0x2C, 0x3A, 0xCD}, {0x2C, 0x3B, 0xAB}}},
        {"three bytes", r::kPinFunc42, 0x55, 0, {{5, 0x42, 0x55}, {5, 0x43, 0}, {5, 0x44, 0}}},
        {"width 0", r::code(0x03, 0x10, 0), 0xFFFF, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgetting the cached bank makes every case start with exactly one bank-select frame,
        // which the 1 + log size count relies on; width 0 still costs that frame.
        m->drv->init_reg_acc_param();
        chip().clearLog();
        chip().clearCounters();
        m->drv->write_C331(m->c331_fd, c.code, c.value, c.bankOffset);
        EXPECT_EQ(chip().log(), c.log);
        // One bank select, then one frame per byte.
        EXPECT_EQ(chip().frames(), 1 + c.log.size());
    }
}

TEST_F(DriverTest, BankSelectIsSentOnlyWhenTheBankChanges) {
    struct Step {
        uint32_t code;
        int offset;
        bool reset;       // init_reg_acc_param before the access
        // Bank select plus one frame per byte: 3 for a two-byte register on a new bank, 2 when its
        // bank is already selected.
        uint64_t frames;  // frames of this access
    } steps[] = {
        {r::kActHw, 0, false, 3},  // bank 3 selected
        {r::kActVw, 0, false, 2},  // same bank
        {r::kBrightnessR, 0, false, 3},
        {r::kBrightnessR, 16, false, 3},  // bank offset moves the bank
        {r::kBrightnessR, 16, false, 2},
        {r::kBrightnessR, 16, true, 3},  // the cache was forgotten
    };
    for (const Step& s : steps) {
        if (s.reset) m->drv->init_reg_acc_param();
        chip().clearCounters();
        m->drv->write_C331(m->c331_fd, s.code, 0x1234, s.offset);
        EXPECT_EQ(chip().frames(), s.frames);
    }
}

TEST_F(DriverTest, ReadsAssembleLittleEndianAndMaskKeepsOtherBits) {
    chip().setReg(0x1D, 0x36, 0x78);
    chip().setReg(0x1D, 0x37, 0x56);
    chip().setReg(0x1D, 0x38, 0x34);
    chip().setReg(0x1D, 0x39, 0x12);
    // The four bytes at 0x36 to 0x39 come back with the lowest address as the least significant
    // byte.
    EXPECT_EQ(m->drv->read_C331(m->c331_fd, r::kHRatio, 16), 0x12345678u);
    // A two-byte code at the same address reads only the low two bytes.
    EXPECT_EQ(m->drv->read_C331(m->c331_fd, r::code(0x1D, 0x36, 2)), 0x5678u);
    chip().clearCounters();
    EXPECT_EQ(m->drv->read_C331(m->c331_fd, r::code(0x1D, 0x36, 0)), 0u);
    EXPECT_EQ(chip().frames(), 0u);  // bank already selected, nothing to read
    EXPECT_EQ(m->drv->read_C331(m->c331_fd, r::kChipId), r::kChipIdValue);

    chip().setReg(0, 0x0B, 0xF0);
    // Value 0x05 under mask 0x0F over 0xF0 leaves the high nibble: 0xF5.
    m->drv->write_c331_mask(m->c331_fd, r::ochEnable(3), 0x05, 0x0F);
    EXPECT_EQ(chip().reg(0, 0x0B), 0xF5);
}

TEST_F(DriverTest, ANewBoardIsANewChip) {
    m->drv->write_C331(m->c331_fd, r::kActHw, 1000);
    // The next board's chip starts without a cached bank: the first access
    // must select it again.
    TestRoot other;
    other.board().c331().clearCounters();
    // The same driver and descriptor are expected to reach the new board's chip; 3 frames are a
    // fresh bank select plus two bytes.
    m->drv->write_C331(m->c331_fd, r::kActHw, 1000);
    EXPECT_EQ(other.board().c331().frames(), 3u);
    EXPECT_EQ(other.board().c331().value(r::kActHw), 1000u);
}

}  // namespace
