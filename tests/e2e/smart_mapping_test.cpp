// End to end: a smart mapping typed and sent on the panel with its keys, the
// positions read back from the receiving cards over the control port.
#include <sstream>

#include "tests/e2e/running_app.h"

namespace {

using e2e::RunningApp;
using e2e::waitFor;
using namespace std::chrono_literals;

TEST_F(RunningApp, SmartMappingSentFromThePanelPutsEveryCardWhereTheCableRuns) {
    stop();
    QDir().mkpath(dir.path() + "/sim");
    QFile board(dir.path() + "/sim/board.json");
    ASSERT_TRUE(board.open(QIODevice::WriteOnly));
    board.write(R"({"outputs": [{"port": 0, "cards": 6}, {"port": 1, "cards": 2}]})");
    board.close();
    ASSERT_TRUE(launch()) << appLog();
    const std::string sim = dir.path().toStdString() + "/sim";
    const std::string at = "--port " + std::to_string(port) + " ";
    std::string out;

    // The cards are counted before anything is sent to them. A PC command
    // holds the search (and any job) off for a while: ask seldom.
    bool counted = false;
    for (int i = 0; i < 20 && !counted; ++i) {
        std::this_thread::sleep_for(1500ms);
        counted = kelctl(at + "read-ram 0xA000006B 2", out) == 0 &&
                  out.find(" 06 02") != std::string::npos;
    }
    ASSERT_TRUE(counted) << out;

    auto keys = [&](const std::string& names) {
        ASSERT_EQ(kelctl("key --sim " + sim + " " + names, out), 0) << out;
    };
    // Home screen, main window, settings menu, smart mapping.
    keys("ok");
    keys("right right right ok");
    keys("right right right right right right ok");
    // Rows: 2 on the pad (its focus starts on key 1), confirmed.
    keys("ok right ok right right right right right right right right right right right right ok");
    // Columns: 3 (the pad's focus is still on its OK key).
    keys(
        "right ok right right right ok right right right right right right right right right "
        "right right ok");
    // Along the fields to Send; route 1 starts bottom right and snakes upward.
    keys("right right right right right right right ok");

    ASSERT_TRUE(waitFor([&] {
        return appLog().find("receiving-card job 1 ended") != std::string::npos;
    })) << appLog();

    // Cabinets 128 x 128 (the page's first values), 2 rows x 3 columns.
    const std::pair<int, int> expected[6] = {{256, 128}, {128, 128}, {0, 128},
                                             {0, 0},     {128, 0},   {256, 0}};
    for (int card = 0; card < 6; ++card) {
        SCOPED_TRACE(card);
        ASSERT_EQ(
            kelctl(at + "pass-through 0 " + std::to_string(card) + " 0x61 '80010000 0400 0000'",
                   out),
            0)
            << out;
        const size_t line = out.find("00000000 ");
        ASSERT_NE(line, std::string::npos) << out;
        std::istringstream bytes(out.substr(line + 9));
        int b[4];
        for (int& v : b) bytes >> std::hex >> v;
        EXPECT_EQ(std::make_pair(b[0] | (b[1] << 8), b[2] | (b[3] << 8)), expected[card]) << out;
    }
    // The other port was not touched.
    ASSERT_EQ(kelctl(at + "pass-through 1 0 0x61 '80010000 0400 0000'", out), 0) << out;
    EXPECT_NE(out.find("00000000  00 00 00 00"), std::string::npos) << out;
}

}  // namespace
