// The access point's bring-up, restart and stop, its daemon files and what
// the board tells about the WiFi interfaces.
#include <QList>
#include <QRegularExpression>
#include <cstring>

#include "core/utils.h"
#include "tests/wireless/wifi_fixture.h"
#include "wireless/network_info.h"

namespace {

using Lines = std::vector<std::string>;

// Splits on line feeds and drops the one empty piece that a final line break leaves, so a file
// ending in "\n" gives just its lines.
Lines lines(const QByteArray& text) {
    Lines out;
    for (const QByteArray& l : text.split('\n')) out.push_back(l.toStdString());
    if (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

void expectSameLines(const Lines& got, const Lines& want) {
    for (size_t i = 0; i < std::max(got.size(), want.size()); ++i)
        EXPECT_EQ(i < got.size() ? got[i] : "<none>", i < want.size() ? want[i] : "<none>")
            << "line " << i + 1;
}

class WifiManager : public WifiFixture {};

// Bring-up takes its steps in the order address, DHCP server, access point daemon.
TEST_F(WifiManager, BringUpTakesOneStepPerCallAndNoneWhileSwitchedOff) {
    const std::string ap = path(WifiFiles::kHostapdPath), dhcp = path(WifiFiles::kUdhcpdPath);
    off = true;
    // While the switch reads off, a bring-up call runs no command and the state stays
    // kAddressNotSet.
    wifi->wifi_ap_start_up();
    EXPECT_TRUE(shell().empty());
    EXPECT_EQ(wifi->state(), R27_WIFI_CONFIG::kAddressNotSet);
    off = false;
    // Five calls give three commands, one step per call; the fourth and fifth add nothing once
    // kHostapdStarted is reached.
    for (int i = 0; i < 5; ++i) wifi->wifi_ap_start_up();
    EXPECT_EQ(shell(), (Lines{"ifconfig wlan0 192.168.22.101", "udhcpd -fS " + dhcp + " &",
                              "/usr/bin/hostapd " + ap + " -B"}));
    EXPECT_EQ(wifi->state(), R27_WIFI_CONFIG::kHostapdStarted);
}

// One call of wifi_reset from a given state, flag and switch.
struct ResetCase {
    const char* name;
    // How many bring-up calls are made first (0 to 3), each taking one step.
    int state;
    // 0 nothing set, 1 the reset flag set, 2 a restart already run once, 3 the stop flag set.
    int flag;
    bool off;
    int kills;  // 0 none, 1 hostapd, 2 both daemons, 3 the DHCP server alone
    int flagAfter;
    int stateAfter;
};

TEST_F(WifiManager, RestartAndStopFlags) {
    // A restart or stop kills the daemons that run, both at state 3 and only the DHCP server at
    // state 2; the flag becomes 2 and the state is kept, except that flag 2 with the switch on
    // clears both to 0 so that bring-up starts over; being switched off acts like a stop unless
    // the flag is already 2.
    const ResetCase cases[] = {
        {"nothing asked", 3, 0, false, 0, 0, 3},
        {"restart of a running access point", 3, 1, false, 2, 2, 3},
        {"restart before anything ran", 0, 1, false, 0, 2, 0},
        {"restart with only the DHCP server up", 2, 1, false, 3, 2, 2},
        {"restart done: the next bring-up starts over", 3, 2, false, 0, 0, 0},
        {"switched off while running", 3, 0, true, 2, 2, 3},
        {"switched off, already stopped", 3, 2, true, 0, 2, 3},
        {"stop of a running access point", 3, 3, false, 2, 2, 3},
        {"stop while switched off", 3, 3, true, 2, 2, 3},
    };
    const std::string ap = path(WifiFiles::kHostapdPath), dhcp = path(WifiFiles::kUdhcpdPath);
    const std::string killAp = "kill -9 `pidof /usr/bin/hostapd " + ap + "`";
    // The two spaces after udhcpd are part of the expected command text.
    const std::string killDhcp = "kill -9 `pidof /usr/sbin/udhcpd  " + dhcp + "`";
    for (const ResetCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        off = false;
        for (int i = 0; i < c.state; ++i) wifi->wifi_ap_start_up();
        if (c.flag == 1) wifi->set_wifi_reset_flag();
        if (c.flag == 3) wifi->set_wifi_stop_flag();
        // Flag 2 comes from a real restart, which itself may kill daemons; the log is cleared
        // afterwards so that only the checked call's commands count.
        if (c.flag == 2) {
            wifi->set_wifi_reset_flag();
            wifi->wifi_reset();
        }
        root.board().clearShellLog();
        off = c.off;
        wifi->wifi_reset();
        const Lines kills[] = {{}, {killAp}, {killAp, killDhcp}, {killDhcp}};
        EXPECT_EQ(shell(), kills[c.kills]);
        EXPECT_EQ(wifi->resetFlag(), c.flagAfter);
        EXPECT_EQ(wifi->state(), c.stateAfter);
    }
}

TEST_F(WifiManager, DutiesComeOnlyWhenTheirTimeHasCome) {
    // Ticks stand at 1000 from here, so the duties come due only through advance.
    G_timeTicks.hold(1000);
    wifi->initialize();
    wifi->stop();  // the test runs the duties itself
    root.board().clearShellLog();
    wifi->set_wifi_reset_flag();
    // At exactly kStartUpTicks nothing runs; one tick later bring-up takes its first step.
    G_timeTicks.advance(R27_WIFI_CONFIG::kStartUpTicks);
    wifi->runDueDuties();
    EXPECT_EQ(wifi->state(), R27_WIFI_CONFIG::kAddressNotSet);
    G_timeTicks.advance(1);
    wifi->runDueDuties();
    EXPECT_EQ(wifi->state(), R27_WIFI_CONFIG::kAddressSet);
    EXPECT_EQ(wifi->resetFlag(), R27_WIFI_CONFIG::kRestartRequested);
    // Time is now kResetTicks+1 past the start, and the reset duty has run, moving the requested
    // restart to done.
    G_timeTicks.advance(R27_WIFI_CONFIG::kResetTicks - R27_WIFI_CONFIG::kStartUpTicks);
    wifi->runDueDuties();
    EXPECT_EQ(wifi->resetFlag(), R27_WIFI_CONFIG::kRestartDone);
    G_timeTicks.run();
}

TEST_F(WifiManager, ThreadBringsTheAccessPointUpAndStops) {
    ASSERT_EQ(wifi->initialize(), 0);
    // Waits up to 600 times 10 ms for the thread to set the address, then checks that only
    // ifconfig ran, with the syncs left out.
    for (int i = 0; i < 600 && wifi->state() != R27_WIFI_CONFIG::kAddressSet; ++i)
        Utils::usleep_mutex(10000);
    wifi->stop();
    EXPECT_EQ(wifi->state(), R27_WIFI_CONFIG::kAddressSet);
    EXPECT_EQ(daemonCommands(), Lines{"ifconfig wlan0 192.168.22.101"});
}

TEST_F(WifiManager, FilesAreMadeFromTheSettingsAtStart) {
    g_str_wifi_ip = "10.20.30.1";
    wifi->initialize();
    wifi->stop();
    expectSameLines(lines(hostapd()), {"interface=wlan0",
                                       "ssid=KEL-WIFI_C1",
                                       "ctrl_interface=/var/run/hostapd",
                                       "channel=6",
                                       "hw_mode=g",
                                       "driver=rtl871xdrv",
                                       "wpa=2",
                                       "wpa_passphrase=57190346",
                                       "wpa_key_mgmt=WPA-PSK",
                                       "wpa_pairwise=CCMP",
                                       "ieee80211n=1",
                                       "ht_capab=[SHORT-GI-20][SHORT-GI-40][HT40+]",
                                       "eap_server=1",
                                       "wps_state=2",
                                       ("uuid=" + WifiFiles::deviceUuid()).toStdString(),
                                       "device_name=RTL8192CU",
                                       "manufacturer=Realtek",
                                       "model_name=RTW_SOFTAP",
                                       "model_number=WLAN_CU",
                                       "serial_number=12345",
                                       "device_type=6-0050F204-1",
                                       "os_version=01020300",
                                       "config_methods=label display push_button keypad",
                                       "beacon_int=100",
                                       "wme_enabled=1",
                                       "max_num_sta=8",
                                       "wpa_group_rekey=86400"});
    expectSameLines(lines(udhcpd()),
                    {"start  10.20.30.150", "end  10.20.30.199", "interface wlan0",
                     "option dns 10.20.30.1", "option router 10.20.30.1",
                     "option subnet 255.255.255.0", "option domain local", "option lease 86400"});
}

// A box upgraded from a release that kept the access point's settings in
// its file alone has none in the settings file yet: the first start keeps
// each value of that file the daemons accept, stores it and makes the file
// again from it; only a value that is missing or refused becomes the
// factory one. Values the settings file holds win.
TEST_F(WifiManager, FirstStartKeepsTheNetworkOfTheAccessPointFile) {
    struct Case {
        const char* name;
        const char* file;      // nullptr: there is none
        const char* settings;  // WiFi lines of the settings file
        const char* ssid;
        const char* passphrase;
        int channel;
    };
    // A value with "=" keeps everything after the first one ("Hall=B"), CR LF endings and a
    // comment line are handled, and each refused value (empty SSID, channel 14, short passphrase
    // or one with a tab) alone falls back to its factory default.
    const Case cases[] = {
        {"the customer's network",
         "interface=wlan0\nssid=Bühne Süd\nchannel=11\nwpa=2\nwpa_passphrase=Tr0ub4dor-3xyz\n", "",
         "Bühne Süd", "Tr0ub4dor-3xyz", 11},
        {"lines ending in CR LF, a comment",
         "# by hand\r\nssid=Hall=B\r\nchannel=3\r\nwpa_passphrase=abcdefgh\r\n", "", "Hall=B",
         "abcdefgh", 3},
        {"values the daemons refuse", "ssid=\nchannel=14\nwpa_passphrase=short\n", "",
         "KEL-WIFI_C1", "57190346", 6},
        {"a passphrase refused, the rest kept", "ssid=Hall\nchannel=1\nwpa_passphrase=ab\tcdefgh\n",
         "", "Hall", "57190346", 1},
        {"no file", nullptr, "", "KEL-WIFI_C1", "57190346", 6},
        {"the settings file's values win", "ssid=Old\nchannel=1\nwpa_passphrase=oldoldold\n",
         "WifiSsid=Stage\nWifiPassphrase=s3cret-pass\nWifiChannel=9\n", "Stage", "s3cret-pass", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file first keeps the "no file" case from seeing the file made by the case
        // before.
        QFile::remove(root.path(WifiFiles::kHostapdPath));
        if (c.file) {
            ASSERT_TRUE(root.writeFile(WifiFiles::kHostapdPath, c.file));
        }
        ASSERT_TRUE(
            root.writeFile(ConfigEngine::kSettingsPath, QByteArray("[config]\n") + c.settings));
        // SetUp comes after the files are written so that the new engine reads them.
        SetUp();  // the settings engine and the manager of a fresh start
        wifi->initialize();
        wifi->stop();
        const ConfigEngine* config = ConfigEngine::pInstance();
        EXPECT_EQ(config->stored_config_variant(ConfigItem::WifiSsid).toString(),
                  QString::fromUtf8(c.ssid));
        EXPECT_EQ(config->stored_config_variant(ConfigItem::WifiPassphrase).toString(),
                  QString::fromUtf8(c.passphrase));
        EXPECT_EQ(config->stored_config_variant(ConfigItem::WifiChannel).toInt(), c.channel);
        const Lines made = lines(hostapd());
        ASSERT_GE(made.size(), 8u);
        EXPECT_EQ(made[1], std::string("ssid=") + c.ssid);
        EXPECT_EQ(made[3], "channel=" + std::to_string(c.channel));
        EXPECT_EQ(made[7], std::string("wpa_passphrase=") + c.passphrase);
    }
}

TEST(WifiFilesTest, TheWpsIdentityIsTheBoxsOwn) {
    // The ID is a lowercase 8-4-4-4-12 hex string, the same on each call, and different once the
    // first byte of g_pid changes.
    const QByteArray first = WifiFiles::deviceUuid();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}$")
                    .match(QString::fromLatin1(first))
                    .hasMatch())
        << first.constData();
    EXPECT_EQ(WifiFiles::deviceUuid(), first);
    const uint8_t saved = g_pid[0];
    g_pid[0] ^= 1;
    EXPECT_NE(WifiFiles::deviceUuid(), first);
    // g_pid is global, so its first byte is put back for the other tests.
    g_pid[0] = saved;
}

TEST(NetworkInfo, ValuesAreCutFromWhatTheToolsPrint) {
    struct Case {
        int what;
        const char* line;
        const char* value;
    };
    // Both the "inet addr:" and the "inet " form give the address, the gateway comes from the
    // second column of a route line, an inet6 line gives just "fe80", and a line without the
    // value, an empty line or the unknown selector 99 gives "".
    const Case cases[] = {
        {NetworkInfo::Wlan0Address,
         "          inet addr:192.168.22.101  Bcast:192.168.22.255  Mask:255.255.255.0",
         "192.168.22.101"},
        {NetworkInfo::Wlan1Address,
         "    inet 10.1.2.3  netmask 255.0.0.0  broadcast 10.255.255.255", "10.1.2.3"},
        {NetworkInfo::Wlan1Gateway, "0.0.0.0   192.168.43.1   0.0.0.0   UG  0 0 0 wlan1",
         "192.168.43.1"},
        {NetworkInfo::Wlan0Mac, "wlan0  Link encap:Ethernet  HWaddr 00:E0:4C:81:92:01  ",
         "00:E0:4C:81:92:01"},
        {NetworkInfo::Wlan0Address, "          inet6 addr: fe80::1/64 Scope:Link", "fe80"},
        {NetworkInfo::Wlan0Mac, "wlan0  Link encap:Ethernet", ""},
        {NetworkInfo::Wlan1Gateway, "", ""},
        {99, "anything", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(NetworkInfo::cut(c.what, c.line), c.value) << c.line;
}

TEST_F(WifiManager, TheBoardTellsItsWlanAddresses) {
    // Before bring-up wlan0 has no address and the answer is "ERR"; one step later it is the
    // address set in SetUp, while the wlan1 values come from the simulated board.
    EXPECT_EQ(wifi->get_network_info(NetworkInfo::Wlan0Address), "ERR");  // no address yet
    wifi->wifi_ap_start_up();
    EXPECT_EQ(wifi->get_network_info(NetworkInfo::Wlan0Address), "192.168.22.101");
    EXPECT_EQ(wifi->get_network_info(NetworkInfo::Wlan1Address), "192.168.43.20");
    EXPECT_EQ(wifi->get_network_info(NetworkInfo::Wlan1Gateway), "192.168.43.1");
    EXPECT_EQ(wifi->get_network_info(NetworkInfo::Wlan1Mac), "02:4B:45:4C:00:02");
    // An unknown selector also gives "ERR".
    EXPECT_EQ(wifi->get_network_info(42), "ERR");
}

TEST_F(WifiManager, DeviceInformationBlock) {
    wifi->wifi_ap_start_up();
    uint8_t block[161];
    // Filling with 0xEE first makes any byte the fill leaves alone stand out.
    std::memset(block, 0xEE, sizeof block);
    wifi->fillDeviceInfo(block);
    const uint8_t mac0[] = {0x02, 0x4B, 0x45, 0x4C, 0x00, 0x01};
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(std::memcmp(block + 1, mac0, 6), 0);
    // Bytes 71 and 72 are read as a little-endian 16-bit value.
    EXPECT_EQ(block[71] | block[72] << 8, 13769);
    EXPECT_EQ(std::vector<uint8_t>(block + 73, block + 77),
              (std::vector<uint8_t>{192, 168, 22, 101}));
    EXPECT_EQ(std::memcmp(block + 77, mac0, 6), 0);
    EXPECT_EQ(std::vector<uint8_t>(block + 149, block + 161),
              (std::vector<uint8_t>{192, 168, 43, 20, 255, 255, 255, 0, 192, 168, 43, 1}));
    for (int zero : {7, 70, 83, 146}) EXPECT_EQ(block[zero], 0) << zero;
    off = true;
    wifi->fillDeviceInfo(block);
    // With the switch off, byte 0 turns from 1 to 0.
    EXPECT_EQ(block[0], 0);
}

}  // namespace
