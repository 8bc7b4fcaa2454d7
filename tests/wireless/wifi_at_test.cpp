// The PC tool's AT texts over the WiFi socket: the replies, the settings
// they change, and values that must never reach the access point file.
#include <QFile>
#include <algorithm>
#include <cstdio>

#include "core/atomic_file.h"
#include "core/log_msg.h"
#include "core/paths.h"
#include "tests/wireless/wifi_fixture.h"

namespace {

// An empty subclass, so that these tests get their own suite name over WifiFixture.
class WifiAt : public WifiFixture {};

// The CHECKDATA answer of a new manager before bring-up: it starts with the factory SSID and
// channel, and where a running access point shows 1 and its address, this one shows 0 and ERR.
constexpr const char* kFreshCheck =
    "OK+CHECKDATA=KEL-WIFI_C1,6,2,1,0,ERR,02:4B:45:4C:00:01,192.168.43.20,192.168.43.1,"
    "02:4B:45:4C:00:02";

TEST_F(WifiAt, CommandsAndTheirReplies) {
    struct Case {
        const char* text;
        const char* reply;  // a reply that starts so; "" none
        int flagAfter;
    };
    // Only upper-case texts starting with "AT+" are answered: an unknown command, a bare "AT+" or
    // an argument on CHECKDATA gets "ERR", while other text, lower case included, gets no reply;
    // RST, RESTORE and SETDATA leave the flag at 1, and a trailing CR LF is accepted.
    const Case cases[] = {
        {"AT+CHECKDATA", kFreshCheck, 0},
        {"AT+CHECKDATA\r\n", kFreshCheck, 0},
        {"AT+GETVER", "OK+GETVER=1,0,0,", 0},
        {"AT+RST", "OK+RST", 1},
        {"AT+RESTORE", "OK+RESTORE", 1},
        {"AT+SETDATA=1,Hall A,11", "OK+SETDATA", 1},
        {"AT+NOSUCH", "ERR", 0},
        {"AT+", "ERR", 0},
        {"AT+CHECKDATA,1", "ERR", 0},
        {"hello", "", 0},
        {"at+checkdata", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // SetUp runs again for each case, so each command meets a new manager with the flag at 0
        // and a new settings engine.
        SetUp();
        const std::string reply = ask(c.text);
        // Only the start of the reply is compared, for as many characters as the expected text
        // has, because replies such as GETVER carry build data after it.
        EXPECT_EQ(reply.substr(0, std::string(c.reply).size()), c.reply);
        EXPECT_EQ(reply.empty(), std::string(c.reply).empty());
        EXPECT_EQ(wifi->resetFlag(), c.flagAfter);
    }
    // GETVER: version numbers, build date and time, board.
    const QList<QByteArray> version = QByteArray::fromStdString(ask("AT+GETVER")).split(',');
    ASSERT_EQ(version.size(), 6);
    EXPECT_EQ(version[3].size(), 10);  // yyyy-mm-dd
    EXPECT_EQ(version[4].size(), 8);   // hh:mm:ss
    EXPECT_EQ(version[5], "R27N");
}

TEST_F(WifiAt, DatagramsAreAnsweredToTheirPeerAndOthersIgnored) {
    sockaddr_in peer{};
    const std::string check = "AT+CHECKDATA";
    // The datagram entry point answers through the fixture's send hook; "xyz" and a null buffer
    // with length 5 draw no reply, so replies holds just the one CHECKDATA answer.
    wifi->wifi_AT_cmd_manage(reinterpret_cast<const unsigned char*>(check.data()),
                             static_cast<int>(check.size()), peer);
    wifi->wifi_AT_cmd_manage(reinterpret_cast<const unsigned char*>("xyz"), 3, peer);
    wifi->wifi_AT_cmd_manage(nullptr, 5, peer);
    EXPECT_EQ(replies, std::vector<std::string>{kFreshCheck});
}

TEST_F(WifiAt, CheckDataShowsTheAccessPointOnceUp) {
    // One bring-up step sets the wlan0 address, and the answer then shows 1 and that address where
    // kFreshCheck had 0 and ERR; with the switch off that field reads 0.
    wifi->wifi_ap_start_up();
    EXPECT_EQ(ask("AT+CHECKDATA"),
              "OK+CHECKDATA=KEL-WIFI_C1,6,2,1,1,192.168.22.101,02:4B:45:4C:00:01,192.168.43.20,"
              "192.168.43.1,02:4B:45:4C:00:02");
    off = true;
    const std::string offAnswer = "OK+CHECKDATA=KEL-WIFI_C1,6,2,0,";
    EXPECT_EQ(ask("AT+CHECKDATA").substr(0, offAnswer.size()), offAnswer);
}

TEST_F(WifiAt, SetDataStoresTheSettingsAndRewritesTheFile) {
    struct Case {
        const char* text;
        const char* ssid;
        const char* passphrase;
        int channel;
    };
    // Mode 1 sets SSID and channel, mode 2 the passphrase, mode 3 all three, and the factory
    // values stay for fields not given; the cases accept spaces and punctuation in a passphrase, a
    // UTF-8 SSID, a 63-character passphrase and a 32-character SSID.
    const Case cases[] = {
        {"AT+SETDATA=1,Hall A,11", "Hall A", "57190346", 11},
        {"AT+SETDATA=2,p@ss word=!#;", "KEL-WIFI_C1", "p@ss word=!#;", 6},
        {"AT+SETDATA=3,Bühne-2,0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde,1",
         "Bühne-2", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde", 1},
        {"AT+SETDATA=3,abcdefghijklmnopqrstuvwxyz012345,12345678,13\r\n",
         "abcdefghijklmnopqrstuvwxyz012345", "12345678", 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetUp();
        // The files in root outlive SetUp, so storing the factory settings first gives every case
        // the same start.
        ASSERT_TRUE(WifiSettings::factory().store());
        ASSERT_EQ(ask(c.text), "OK+SETDATA");
        EXPECT_EQ(wifi->resetFlag(), R27_WIFI_CONFIG::kRestartRequested);
        const WifiSettings s = WifiSettings::stored();
        EXPECT_EQ(s.ssid.toStdString(), c.ssid);
        EXPECT_EQ(s.passphrase.toStdString(), c.passphrase);
        EXPECT_EQ(s.channel, c.channel);
        // What the settings file holds survives a restart of the engine.
        ConfigEngine::pInstance()->reload();
        EXPECT_EQ(WifiSettings::stored().passphrase.toStdString(), c.passphrase);
        const QList<QByteArray> lines = hostapd().split('\n');
        ASSERT_GE(lines.size(), 8);
        // Indices 1, 3 and 7 are the ssid, channel and wpa_passphrase lines in the fixed order
        // that FilesAreMadeFromTheSettingsAtStart lists.
        EXPECT_EQ(lines[1].toStdString(), std::string("ssid=") + c.ssid);
        EXPECT_EQ(lines[3].toStdString(), "channel=" + std::to_string(c.channel));
        EXPECT_EQ(lines[7].toStdString(), std::string("wpa_passphrase=") + c.passphrase);
        EXPECT_EQ(lines.size(), 28);  // 27 lines and the final line break
    }
}

// A burst of new settings writes the flash once a second at most, the last
// settings win, and settings already in place write nothing at all.
TEST_F(WifiAt, ABurstOfSettingsWritesOnceASecondAndTheLastWins) {
    // Time stands at 5000 ticks and moves only by the advance calls below; run at the end lets the
    // clock go again.
    G_timeTicks.hold(5000);
    int writes = 0;
    // Counts each Write step of an atomic file and returns 0 for every step; the file checks below
    // show that the writes still land.
    AtomicFile::setFaultInjector([&writes](const QString&, AtomicFile::Step step) {
        if (step == AtomicFile::Step::Write) ++writes;
        return 0;
    });
    // Counts the "sync" commands in the board's shell log so far.
    auto syncs = [&] {
        const auto log = shell();
        return std::count(log.begin(), log.end(), std::string("sync"));
    };
    std::string last;
    for (int i = 0; i < 200; ++i) {
        last = "AT+SETDATA=1,Hall " + std::to_string(i) + ",11";
        ASSERT_EQ(ask(last), "OK+SETDATA");
    }
    // The first at once: the settings file and both daemon files, one sync.
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(syncs(), 1);
    // Although only the first setting has been written, the answer already shows the newest SSID,
    // "Hall 199", with channel 11.
    EXPECT_EQ(ask("AT+CHECKDATA").rfind("OK+CHECKDATA=Hall 199,11,", 0), 0u);
    // One tick short of the interval nothing more is written; the pending settings go out once a
    // full kIntervalTicks has passed.
    G_timeTicks.advance(WifiSettingsStore::kIntervalTicks - 1);
    wifi->runDueDuties();
    EXPECT_EQ(writes, 3);
    // A second on, the last of the burst: the settings file and the access
    // point file (the DHCP server's did not change).
    G_timeTicks.advance(1);
    wifi->runDueDuties();
    EXPECT_EQ(writes, 5);
    EXPECT_EQ(syncs(), 2);
    // Only the 200th settings reach the files; the 198 between the first and the last are never
    // written.
    EXPECT_EQ(WifiSettings::stored().ssid.toStdString(), "Hall 199");
    EXPECT_TRUE(hostapd().contains("\nssid=Hall 199\n"));
    EXPECT_EQ(wifi->resetFlag(), R27_WIFI_CONFIG::kRestartRequested);
    // The same again, a second later: nothing to write.
    G_timeTicks.advance(WifiSettingsStore::kIntervalTicks);
    // A SETDATA equal to what is stored moves neither the write count nor the sync count.
    EXPECT_EQ(ask(last), "OK+SETDATA");
    EXPECT_EQ(writes, 5);
    EXPECT_EQ(syncs(), 2);
    // The injector captures the local writes by reference, so it is cleared before that variable
    // goes out of scope.
    AtomicFile::setFaultInjector(nullptr);
    G_timeTicks.run();
}

TEST_F(WifiAt, HostileSetDataIsRefusedAndNothingIsWritten) {
    struct Case {
        std::string text;
        const char* reply;
    };
    // 33 bytes is one past the 32-character SSID accepted earlier, and 64 characters one past the
    // 63-character passphrase.
    const std::string tooLongSsid(33, 'S');
    const std::string tooLongKey(64, 'k');
    // The SSID is refused when empty, over 32 bytes (each "Bühne-" is 7 bytes, five make 35), or
    // holding LF, CR, NUL or invalid UTF-8; the channel outside 1 to 13 or not plain digits; a
    // passphrase under 8 or over 63 characters, or with a control character, non-ASCII or DEL; a
    // wrong field count or mode gives FIELDS; an over-long line gets plain ERR.
    const Case cases[] = {
        {"AT+SETDATA=1,,6", "ERR+SETDATA=SSID"},
        {"AT+SETDATA=1," + tooLongSsid + ",6", "ERR+SETDATA=SSID"},
        {"AT+SETDATA=1,Bühne-Bühne-Bühne-Bühne-Bühne,6", "ERR+SETDATA=SSID"},  // 35 bytes
        {"AT+SETDATA=1,evil\nwpa=0,6", "ERR+SETDATA=SSID"},
        {"AT+SETDATA=1,evil\rx,6", "ERR+SETDATA=SSID"},
        {std::string("AT+SETDATA=1,ev\0il,6", 20), "ERR+SETDATA=SSID"},
        {"AT+SETDATA=1,bad\xff\xfeutf8,6", "ERR+SETDATA=SSID"},
        {"AT+SETDATA=1,Hall,0", "ERR+SETDATA=CHANNEL"},
        {"AT+SETDATA=1,Hall,14", "ERR+SETDATA=CHANNEL"},
        {"AT+SETDATA=1,Hall,6x", "ERR+SETDATA=CHANNEL"},
        {"AT+SETDATA=1,Hall,-1", "ERR+SETDATA=CHANNEL"},
        {"AT+SETDATA=1,Hall,", "ERR+SETDATA=CHANNEL"},
        {"AT+SETDATA=2,1234567", "ERR+SETDATA=PASSPHRASE"},
        {"AT+SETDATA=2," + tooLongKey, "ERR+SETDATA=PASSPHRASE"},
        {"AT+SETDATA=2,12345678\nssid=x", "ERR+SETDATA=PASSPHRASE"},
        {"AT+SETDATA=2,1234\t5678", "ERR+SETDATA=PASSPHRASE"},
        {"AT+SETDATA=2,schlüssel1", "ERR+SETDATA=PASSPHRASE"},
        {"AT+SETDATA=2,1234567\x7f", "ERR+SETDATA=PASSPHRASE"},
        {"AT+SETDATA=3,Hall,12345678\n,6", "ERR+SETDATA=PASSPHRASE"},
        {"AT+SETDATA=3,Hall\n,12345678,6", "ERR+SETDATA=SSID"},
        {"AT+SETDATA=3,Hall,short,6", "ERR+SETDATA=PASSPHRASE"},
        {"AT+SETDATA=3,Hall,12345678", "ERR+SETDATA=FIELDS"},
        {"AT+SETDATA=3,Hall,1234,5678,6", "ERR+SETDATA=FIELDS"},
        {"AT+SETDATA=4,Hall,12345678,6", "ERR+SETDATA=FIELDS"},
        {"AT+SETDATA=", "ERR+SETDATA=FIELDS"},
        {"AT+SETDATA=1,Hall,6," + std::string(300, 'x'), "ERR"},
    };
    // Start and stop write the daemon files once from the settings, giving a file that every case
    // must leave unchanged.
    wifi->initialize();
    wifi->stop();
    const QByteArray fileBefore = hostapd();
    const QByteArray settingsBefore = root.readFile(ConfigEngine::kSettingsPath);
    ASSERT_FALSE(fileBefore.isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ask(c.text), c.reply);
        EXPECT_EQ(hostapd(), fileBefore);
        EXPECT_EQ(root.readFile(ConfigEngine::kSettingsPath), settingsBefore);
        // A refused setting leaves no restart request behind either.
        EXPECT_EQ(wifi->resetFlag(), R27_WIFI_CONFIG::kNoRequest);
    }
}

TEST_F(WifiAt, RestoreBringsBackTheFactorySettings) {
    G_timeTicks.hold(5000);
    ASSERT_EQ(ask("AT+SETDATA=3,Other,abcdefgh,3"), "OK+SETDATA");
    ASSERT_EQ(ask("AT+RESTORE"), "OK+RESTORE");
    EXPECT_EQ(ask("AT+CHECKDATA").rfind("OK+CHECKDATA=KEL-WIFI_C1,6,", 0), 0u);
    // Within a second of the settings before: written once that second is over.
    G_timeTicks.advance(WifiSettingsStore::kIntervalTicks);
    wifi->runDueDuties();
    G_timeTicks.run();
    // The access point file must equal what hostapdFile builds from the factory settings, byte for
    // byte.
    EXPECT_EQ(hostapd(), WifiFiles::hostapdFile(WifiSettings::factory()));
    EXPECT_EQ(WifiSettings::stored().ssid, "KEL-WIFI_C1");
    EXPECT_EQ(WifiSettings::stored().passphrase, "57190346");
    EXPECT_EQ(WifiSettings::stored().channel, 6);
}

TEST_F(WifiAt, NoPassphraseInTheLogTheDebugOutputOrAShellCommand) {
    const std::string secret = "Tr0ub4dor&3xyz";
    g_debugSwitch = 254;
    testing::internal::CaptureStdout();
    ASSERT_EQ(ask("AT+SETDATA=2," + secret), "OK+SETDATA");
    ASSERT_EQ(ask("AT+SETDATA=3,Hall," + secret + "2,4"), "OK+SETDATA");
    // A value refused for its trailing control byte must not be echoed anywhere either.
    ASSERT_EQ(ask("AT+SETDATA=2," + secret + "\x01"), "ERR+SETDATA=PASSPHRASE");
    ASSERT_EQ(ask("AT+SETDATA=2," + secret), "OK+SETDATA");
    ask("AT+CHECKDATA");
    wifi->initialize();
    wifi->stop();
    // A damaged stored passphrase is reported without its value.
    QByteArray ini = root.readFile(ConfigEngine::kSettingsPath);
    // The stored passphrase is followed by a backslash and a t in the file, which the reload
    // rejects, as the event log line checked below shows.
    ini.replace(QByteArray::fromStdString("WifiPassphrase=" + secret),
                QByteArray::fromStdString("WifiPassphrase=" + secret + "\\t"));
    ASSERT_TRUE(root.writeFile(ConfigEngine::kSettingsPath, ini));
    ConfigEngine::pInstance()->reload();
    std::string debug = testing::internal::GetCapturedStdout();
    std::string eventLog = root.readFile(kEventLogPath).toStdString();
    EXPECT_NE(eventLog.find("WifiPassphrase is not valid"), std::string::npos)
        << eventLog << ini.toStdString();
    std::string shellLog;
    for (const std::string& c : shell()) shellLog += c + "\n";
    std::string replies = ask("AT+CHECKDATA");
    // Neither the passphrase used here nor the factory one may appear in the debug output, event
    // log, shell commands or CHECKDATA reply; the two non-empty checks show that the debug output
    // and the shell log were filled.
    for (std::string* where : {&debug, &eventLog, &shellLog, &replies}) {
        EXPECT_EQ(where->find(secret), std::string::npos) << *where;
        EXPECT_EQ(where->find("57190346"), std::string::npos) << *where;
    }
    EXPECT_FALSE(debug.empty());
    EXPECT_FALSE(shellLog.empty());
}

}  // namespace
