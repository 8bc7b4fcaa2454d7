// A replaced receiving card recovered from the stored package, driven by a
// user's actions only: the panel keys through the simulated knob, the state
// read by the PC tool, the card's memory read back through the sending card.
#include <QDir>
#include <QFile>

#include "tests/e2e/running_app.h"
#include "tests/support/rcv_package.h"

using namespace e2e;

namespace {

constexpr uint32_t kRecoveryState = 0xA0000041;  // device value 0x41
constexpr uint32_t kAddress = 0x800;
constexpr size_t kBytes = 1200;  // two packets

class RecoveryApp : public RunningApp {
protected:
    uint8_t recoveryState() {
        std::vector<uint8_t> v;
        if (client.readRam(kRecoveryState, 1, v) != kelctl::Status::Ok || v.size() != 1)
            return 0xEE;
        return v[0];
    }
    std::vector<uint8_t> cardMemory(int card, uint32_t address, uint16_t length) {
        std::vector<uint8_t> payload = {static_cast<uint8_t>(address),
                                        static_cast<uint8_t>(address >> 8),
                                        static_cast<uint8_t>(address >> 16),
                                        static_cast<uint8_t>(address >> 24),
                                        static_cast<uint8_t>(length),
                                        static_cast<uint8_t>(length >> 8),
                                        0,
                                        0};
        kelctl::Answer a;
        if (client.transact(kelctl::passThroughBody(0, card, 0x61, payload), a) !=
                kelctl::Status::Ok ||
            !a.hasStatus() || a.status() != 0)
            return {};
        return a.data();
    }
    std::vector<uint8_t> wholeMemory(int card) {
        std::vector<uint8_t> all = cardMemory(card, kAddress, kBytes / 2);
        std::vector<uint8_t> rest = cardMemory(card, kAddress + kBytes / 2, kBytes / 2);
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    }
};

TEST_F(RecoveryApp, AReplacedCardGetsThePackageFromThePanel) {
    stop();
    const QString root = dir.path();
    QDir().mkpath(root + "/sim");
    QFile board(root + "/sim/board.json");
    ASSERT_TRUE(board.open(QIODevice::WriteOnly));
    board.write(R"({"outputs": [{"port": 0, "cards": 4, "identity": 7, "replaced": 2}]})");
    board.close();
    rcvpkg::Screen screen{1, {{0, {}}}};
    for (int card = 0; card < 4; ++card)
        screen.ports[0].cards.push_back(
            rcvpkg::configuredCard(7, kAddress, kBytes, static_cast<uint8_t>(40 + card)));
    const std::vector<uint8_t> package = rcvpkg::build({screen});
    QDir().mkpath(root + "/data/rcvrecovery");
    QFile stored(root + "/data/rcvrecovery/QZFX");
    ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
    stored.write(reinterpret_cast<const char*>(package.data()),
                 static_cast<qint64>(package.size()));
    stored.close();
    ASSERT_TRUE(launch()) << appLog();

    const std::string sim = root.toStdString() + "/sim";
    auto keys = [&](const std::string& names) {
        std::string out;
        ASSERT_EQ(kelctl("key --sim " + sim + " " + names, out), 0) << out;
    };
    auto settled = [&] { return panelSettled(client); };
    // The cards are counted once the sending card runs.
    ASSERT_TRUE(waitFor([&] { return cardMemory(0, kAddress, 4).size() == 4; })) << appLog();
    EXPECT_EQ(wholeMemory(2), std::vector<uint8_t>(kBytes, 0));

    // Home screen, main window, settings, advanced settings, recovery.
    QImage shot = settled();
    keys("ok");
    ASSERT_TRUE(waitFor([&] { return panelShot(client) != shot; })) << appLog();
    keys("right right right");
    shot = settled();
    keys("ok");
    ASSERT_TRUE(waitFor([&] { return panelShot(client) != shot; }));
    shot = settled();
    keys("left ok");
    ASSERT_TRUE(waitFor([&] { return panelShot(client) != shot; }));
    shot = settled();
    keys("right right ok");
    ASSERT_TRUE(waitFor([&] { return panelShot(client) != shot; }));
    settled();

    // The cards are searched for while the PC tool is quiet.
    std::this_thread::sleep_for(2s);
    // Check: the replaced card is found.
    keys("ok");
    ASSERT_TRUE(waitFor([&] { return recoveryState() == 4; })) << int(recoveryState()) << "\n"
                                                               << appLog();
    // Recovery: replayed, then checked again with nothing left.
    settled();
    keys("right ok");
    ASSERT_TRUE(waitFor([&] { return recoveryState() == 0; })) << appLog();
    EXPECT_EQ(wholeMemory(2), rcvpkg::pattern(kBytes, 42));
    for (int card : {0, 1, 3})
        EXPECT_EQ(wholeMemory(card), std::vector<uint8_t>(kBytes, 0)) << card;
}

}  // namespace
