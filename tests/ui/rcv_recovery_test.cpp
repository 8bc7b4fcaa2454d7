// The receiving-card recovery page driven by panel keys, with the sending-card
// manager run by the test over the simulated cards (card 3 of port 1 replaced).
#include "ui/rcv_recovery.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "hal/sim/fpga_model.h"
#include "ledout/rcv_recovery_job.h"
#include "tests/support/rcv_package.h"
#include "tests/ui/panel_fixture.h"
#include "tests/ui/panel_keys_driver.h"
#include "ui/language.h"
#include "ui/menu_pages.h"
#include "ui/page_ids.h"
#include "ui/ui_globals.h"

namespace {

using panel_test::type;

class RcvRecoveryPageTest : public PanelTest {
protected:
    // The pages are registered once for the suite, after the panel application is up.
    static void SetUpTestSuite() {
        PanelTest::SetUpTestSuite();
        registerMenuPages();
        registerRcvRecoveryPage();
    }
    // The clock is held at tick 1000, and the package describes four cards with the same
    // configuration, differing only by index. The loops then run the manager until the sending
    // card reports status 1 (at most 3000 passes) and 300 passes more to count the cards, so the
    // page opens on a port known to hold four cards.
    void SetUp() override {
        PanelTest::SetUp();
        g_language = 1;
        g_page_focus = PageId::Main;
        g_send_para[0] = g_send_para[1] = 0;
        root.board().fpga().port(0).setIdentity(7, 2);
        fpga.recoveryJob().forget();
        fpga.resetState();
        G_timeTicks.hold(1000);
        g_change.search_time = G_timeTicks.load();
        rcvpkg::Screen screen{1, {{0, {}}}};
        for (int card = 0; card < 4; ++card)
            screen.ports[0].cards.push_back(
                rcvpkg::configuredCard(7, 0x800, 1500, static_cast<uint8_t>(card)));
        const auto bytes = rcvpkg::build({screen});
        ASSERT_TRUE(root.writeFile("/data/rcvrecovery/QZFX",
                                   QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<int>(bytes.size()))));
        // The sending card up and its cards counted, as at start-up.
        for (int i = 0; i < 3000 && fpga.get_fpga_status() != 1; ++i) cycle();
        ASSERT_EQ(fpga.get_fpga_status(), 1);
        for (int i = 0; i < 300; ++i) cycle();
        ASSERT_EQ(fpga.get_port_card_num(0), 4);
    }
    // Every page still open is deleted, and settle() runs their deferred deletes. The send
    // parameters and the recovery job are cleared so the next test starts fresh.
    void TearDown() override {
        for (int id = 0; id < PageId::Count; ++id) delete Pages::open(id);
        panel_test::settle();
        g_send_para[0] = g_send_para[1] = 0;
        fpga.recoveryJob().forget();
        PanelTest::TearDown();
    }
    // Each manager pass sees the clock one tick later than the one before.
    void cycle() {
        G_timeTicks.advance(1);
        fpga.fpga_manage_deal();
    }
    // The manager runs the job to its end; the page hears of it.
    bool runJob() {
        for (int i = 0; i < 20000 && fpga.recoveryJob().busy(); ++i) cycle();
        panel_test::settle();
        return !fpga.recoveryJob().busy();
    }
    rcv_recovery* openPage() {
        showPage(PageId::Option, nullptr);
        // From the option page: Left and OK, then Right twice and OK. The space is skipped.
        type("LO RRO");
        EXPECT_EQ(int(g_page_focus), PageId::RcvRecovery);
        return g_rcv_recovery;
    }
};

TEST_F(RcvRecoveryPageTest, CheckThenRecoveryWithTheKeys) {
    rcv_recovery* page = openPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->packages(), QStringList{"QZFX"});
    EXPECT_TRUE(page->listText().contains("No receiving cards that need to be updated!"));

    // Recovery before any check: nothing to recover, the focus goes back to Check.
    type("RO");
    EXPECT_EQ(page->focusIndex(), rcv_recovery::CheckEntry);
    EXPECT_EQ(fpga.recoveryJob().busy(), 0);
    EXPECT_EQ(g_qround_bar, nullptr);

    // OK on Check starts a check job and shows the ring. A second OK finds the job busy and leaves
    // the same ring.
    type("O");
    EXPECT_EQ(fpga.recoveryJob().busy(), RcvRecoveryJob::kCheckKind);
    ASSERT_NE(g_qround_bar, nullptr);
    QRoundProgressBar* ring = g_qround_bar;
    type("O");  // a second check while one runs does nothing
    EXPECT_EQ(g_qround_bar, ring);
    ASSERT_TRUE(runJob());
    EXPECT_EQ(g_qround_bar, nullptr);
    EXPECT_TRUE(page->listText().contains("Find")) << page->listText().toStdString();
    EXPECT_TRUE(page->listText().contains("Rcv 3")) << page->listText().toStdString();
    EXPECT_FALSE(page->listText().contains("No receiving cards"));

    // After the check has found card "Rcv 3", Right and OK start the recovery.
    type("RO");
    EXPECT_EQ(fpga.recoveryJob().busy(), RcvRecoveryJob::kRecoveryKind);
    EXPECT_NE(g_qround_bar, nullptr);
    ASSERT_TRUE(runJob());
    EXPECT_EQ(g_qround_bar, nullptr);
    EXPECT_TRUE(page->listText().contains("No receiving cards that need to be updated!"));
    // Only card index 2 receives the package pattern, while card index 1 keeps 1500 zero bytes.
    EXPECT_EQ(root.board().fpga().port(0).memory(2, 0x800, 1500), rcvpkg::pattern(1500, 2));
    EXPECT_EQ(root.board().fpga().port(0).memory(1, 0x800, 1500), std::vector<uint8_t>(1500, 0));
}

// The list in every language, with a card to update, saved for a look.
TEST_F(RcvRecoveryPageTest, ListInEveryLanguage) {
    rcv_recovery* page = openPage();
    ASSERT_NE(page, nullptr);
    type("O");
    ASSERT_TRUE(runJob());
    const char* words[] = {"发现", "Find", "Найдено", "Tìm thấy"};
    const char* prefixes[] = {"zh", "en", "ru", "vn"};
    // After language_changed() the list must hold that language's word for a card found. A
    // screenshot is saved under panel_shots in the working directory.
    for (int language = 0; language < 4; ++language) {
        g_language = static_cast<uint8_t>(language);
        page->language_changed();
        EXPECT_TRUE(page->listText().contains(QString::fromUtf8(words[language])))
            << prefixes[language];
        QDir().mkpath("panel_shots");
        page->grab().save(QString("panel_shots/rcv_recovery_%1.png").arg(prefixes[language]));
    }
    // English again, as SetUp sets it.
    g_language = 1;
}

}  // namespace
