// The PC tool reaches the real executable over each of its control links:
// TCP, UDP on loopback, and the simulated board's serial line.
#include <atomic>

#include "tests/e2e/running_app.h"
#include "tools/kelctl/file_transfer.h"

namespace e2e {
namespace {

class LinksApp : public RunningApp {
protected:
    std::string tool(const std::string& args, int expectedExit = 0) {
        std::string out;
        EXPECT_EQ(kelctl(args, out), expectedExit) << args << "\n" << out;
        return out;
    }
    std::string serialLine() { return dir.path().toStdString() + "/sim/ttyS2"; }
};

TEST_F(LinksApp, EveryLinkServesTheToolAndSeesWhatAnotherStored) {
    const std::string links[] = {
        "--port " + std::to_string(port),
        "--udp --port " + std::to_string(udpPort),
        "--serial " + serialLine(),
    };
    int n = 0;
    for (const std::string& link : links) {
        SCOPED_TRACE(link);
        // Several requests in a row, each with its own answer.
        std::string dump = tool(link + " --chunk 256 read-ram 0x562 1024");
        EXPECT_NE(dump.find("00000562  80 07 38 04"), std::string::npos) << dump;
        EXPECT_NE(dump.find("00000952"), std::string::npos) << dump;
        // Stored over this link, read back over the next one.
        std::string text = "LINK-" + std::to_string(n);
        tool(link + " barcode " + text);
        EXPECT_EQ(tool(links[++n % 3] + " barcode"), text + "\n");
    }
    // The banner follows the start of every link, so it may come after the
    // links have already served (a slow, emulated run).
    const std::string udpLine =
        "control protocol: UDP port " + std::to_string(udpPort) + ", answers to 127.255.255.255";
    EXPECT_TRUE(waitFor([&] {
        return appLog().find("control protocol: serial line") != std::string::npos;
    })) << appLog();
    EXPECT_NE(appLog().find(udpLine), std::string::npos) << appLog();
}

TEST_F(LinksApp, UdpToolWithNothingListeningTimesOut) {
    uint16_t none = nettest::freePort();
    tool("--udp --port " + std::to_string(none) + " --timeout 300 read-reg 0", 5);
    tool("--serial " + dir.path().toStdString() + "/sim/no-such-line read-reg 0", 4);
}

// Two tools pass frames through at once, over TCP to card 1 and over UDP to
// card 2 of the same port, whose cards answer a little late (so the two are
// always in flight together): each answer comes from the card that was asked.
TEST_F(LinksApp, TwoLinksPassingThroughAtOnceEachGetTheirOwnCardsAnswers) {
    ASSERT_NO_FATAL_FAILURE(
        relaunchOnBoard(R"({"outputs": [{"port": 0, "cards": 4, "delayMs": 100}]})"));
    // Searches pause while a tool talks: ask seldom.
    std::vector<uint8_t> counts;
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(client.readRam(0xA000006B, 1, counts), kelctl::Status::Ok) << client.error();
        if (counts[0] == 4) break;
        std::this_thread::sleep_for(1500ms);
    }
    ASSERT_EQ(counts[0], 4) << appLog();
    kelctl::Client udp;
    ASSERT_EQ(udp.connectUdp("127.0.0.1", udpPort), kelctl::Status::Ok) << udp.error();
    udp.setTimeout(5000);
    std::atomic<int> wrong{0}, failed{0};
    auto ask = [&](kelctl::Client& tool, int card) {
        const std::vector<uint8_t> readTwoBytes = {0x00, 0x01, 0x00, 0x00, 2, 0, 0, 0};
        for (int i = 0; i < 12; ++i) {
            kelctl::Answer a;
            if (tool.transact(kelctl::passThroughBody(0, card, 0x61, readTwoBytes), a) !=
                kelctl::Status::Ok)
                ++failed;
            else if ((a.source() & 0x0FFF) != card)
                ++wrong;
        }
    };
    std::thread tcpTool([&] { ask(client, 1); });
    ask(udp, 2);
    tcpTool.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(failed, 0) << appLog();
}

// An upload left half-way over UDP or the serial line (where nothing tells
// that the tool went away) ends by itself after 10 s of silence: the panel
// leaves its update screen and another tool may send a file.
TEST_F(LinksApp, AnUploadAbandonedOverUdpOrTheSerialLineEndsItself) {
    kelctl::FileSpec app;
    std::string why;
    ASSERT_TRUE(kelctl::parseFileSpec({"app"}, false, app, why)) << why;
    const std::vector<uint8_t> block(100, 0x5A);
    const QImage home = panelSettled(client);
    ASSERT_FALSE(home.isNull()) << appLog();
    for (const bool serial : {false, true}) {
        SCOPED_TRACE(serial ? "serial" : "UDP");
        kelctl::Client tool;
        ASSERT_EQ(serial ? tool.openSerial(serialLine()) : tool.connectUdp("127.0.0.1", udpPort),
                  kelctl::Status::Ok)
            << tool.error();
        kelctl::Answer a;
        ASSERT_EQ(tool.transact(kelctl::writeStartBody(kelctl::kLocalAddress, app, 1000), a),
                  kelctl::Status::Ok)
            << tool.error();
        ASSERT_EQ(a.status(), 0);
        ASSERT_EQ(tool.transact(kelctl::writeBlockBody(kelctl::kLocalAddress, 0, block.data(),
                                                       static_cast<uint32_t>(block.size())),
                                a),
                  kelctl::Status::Ok);
        ASSERT_TRUE(waitFor([&] { return panelShot(client) != home; })) << "no update screen";
        // The tool says nothing more: within 10 s and a little the panel is back.
        std::this_thread::sleep_for(9s);
        EXPECT_TRUE(waitFor([&] { return panelShot(client) == home; })) << appLog();
        EXPECT_NE(appLog().find("silent for 10 s: ended, nothing written"), std::string::npos);
        EXPECT_FALSE(QFile::exists(dir.path() + "/data/app/kelR27N2"));
    }
    // Nothing holds the transfer any more.
    const QString alias = dir.path() + "/names.json";
    QFile f(alias);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{}\n");
    f.close();
    tool("--port " + std::to_string(port) + " put alias " + alias.toStdString());
}

}  // namespace
}  // namespace e2e
