// The PC tool's clock setting (0x87): the date goes to the board's shell,
// which the simulated board records and takes into its clock.
#include "hal/sim/sim_clock.h"
#include "tests/protocol/protocol_fixture.h"

namespace {

class RtcTimeTest : public ProtocolTest {};

// Seven BCD bytes (year within the century, century, month, day, hour, minute, second) become one
// date command with no leading zeros. The three later cases are refused with nothing run, and each
// answer is the status byte alone.
TEST_F(RtcTimeTest, DateIsSetThroughTheShellOrRefusedWithoutOne) {
    struct {
        const char* name;
        std::vector<uint8_t> bcd;
        uint8_t status;
        const char* command;  // empty: nothing run
    } cases[] = {
        {"example",
         {0x24, 0x20, 0x03, 0x05, 0x09, 0x07, 0x01},
         0,
         "date \"2024-3-5 9:7:1\";hwclock -wu"},
        {"century's last second",
         {0x99, 0x20, 0x12, 0x31, 0x23, 0x59, 0x59},
         0,
         "date \"2099-12-31 23:59:59\";hwclock -wu"},
        {"not BCD", {0x24, 0x20, 0x03, 0x05, 0x09, 0x7A, 0x01}, 1, ""},
        {"quote in a byte", {0x24, 0x20, 0x22, 0x05, 0x09, 0x07, 0x01}, 1, ""},
        {"31 April", {0x24, 0x20, 0x04, 0x31, 0x09, 0x07, 0x01}, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        root.board().clearShellLog();
        Request r = Request::local(0x87);
        r.bytes(c.bcd);
        EXPECT_EQ(r.send(), 1);
        EXPECT_EQ(r.status(), c.status);
        std::vector<std::string> expected;
        if (*c.command) expected.push_back(c.command);
        EXPECT_EQ(root.board().shellLog(), expected);
    }
    // The refused cases leave the clock as the second case set it, and it may have ticked into
    // 2100 since then.
    const hal::ClockTime now = root.board().clock().now();
    const bool lastSecond = now.year == 2099 && now.month == 12 && now.hour == 23;
    const bool rolledOver = now.year == 2100 && now.month == 1 && now.hour == 0;
    EXPECT_TRUE(lastSecond || rolledOver) << now.year << "-" << now.month << " " << now.hour;
}

}  // namespace
