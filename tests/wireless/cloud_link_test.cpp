// The 4G module link on the simulated board's serial port 1: the module
// stand-in talks from the far end of the pseudo-terminal.
#include <gtest/gtest.h>

#include <memory>

#include "core/global.h"
#include "hal/sim/serial_line.h"
#include "tests/support/cloud_module.h"
#include "tests/support/test_root.h"
#include "tests/transport/fake_card.h"
#include "wireless/uart_inout_4G.h"

namespace {

using namespace std::chrono_literals;
using M = message_deal_4g;

class CloudLinkTest : public ::testing::Test {
protected:
    void SetUp() override { g_passby_trans_port = 255; }
    // The scripted card is armed before the link's thread runs.
    void start() {
        Qz_uart_inout::Options o;
        o.passThroughWait = 300ms;
        link = std::make_unique<Qz_uart_inout_4G>(Qz_uart_inout_4G::options(o), card);
        ASSERT_EQ(link->initialize(), 0);
        ASSERT_TRUE(module.open(root.board().serialPeerPath(Qz_uart_inout_4G::kPortNumber)));
    }
    void TearDown() override { link.reset(); }

    TestRoot root;
    FakeCard card;
    std::unique_ptr<Qz_uart_inout_4G> link;
    cloudtest::CloudModule module;
};

TEST_F(CloudLinkTest, CloudExchangeOverTheLine) {
    start();
    cloudtest::Reply r = module.command(M::kCheckLink, "checkLink\r\n");
    ASSERT_TRUE(r.received);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.selector, M::kCheckLink);
    EXPECT_EQ(r.text, "checkLink 200 deviceType:0x8d52\r\n");

    r = module.command(M::kSetProperty, "setProperty deviceid:00112233445566778899aabb\r\n");
    EXPECT_EQ(r.text, "setProperty 200\r\n");
    r = module.command(M::kGetProperty, "getProperty deviceid\r\n");
    EXPECT_EQ(r.text, "getProperty 200 deviceID:00112233445566778899AABB\r\n");

    r = module.command(14, "");
    ASSERT_TRUE(r.received);
    EXPECT_EQ(r.status, M::kUnknownSelector);

    // Every answer went out with the driver turned round.
    int writes = 0, turns = 0;
    // The line records a write after its bytes reached the far end.
    for (int i = 0; i < 100 && writes < 4; ++i) {
        std::this_thread::sleep_for(10ms);
        writes = turns = 0;
        for (const auto& e : root.board().serialLine(Qz_uart_inout_4G::kPortNumber)->events()) {
            writes += e.kind == hal::sim::SerialLineLog::Kind::Write;
            turns += e.kind == hal::sim::SerialLineLog::Kind::RtsLow;
        }
    }
    EXPECT_EQ(writes, 4);
    EXPECT_EQ(turns, 4);
}

TEST_F(CloudLinkTest, PassThroughAnswersComeBackOnThisLink) {
    std::vector<uint8_t> cardAnswer =
        kelctl::encodeRequest(kelctl::makeBody(kelctl::kPcAddress, 0x0001, 0x61, {0, 9}));
    card.onHandOver = [&](const std::vector<uint8_t>&) {
        card.answerLater(Qz_uart_inout_4G::kPassNumber, cardAnswer, 30ms);
    };
    start();
    module.writeRaw(kelctl::encodeRequest(kelctl::makeBody(0x0001, kelctl::kPcAddress, 0x61, {0})));
    EXPECT_FALSE(module.quiet(2000));
    EXPECT_EQ(card.portAtHandOver(), Qz_uart_inout_4G::kPassNumber);
}

}  // namespace
