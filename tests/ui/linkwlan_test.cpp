// The network page: octets typed on the pad, the three settings applied
// together, and settings the check refuses leaving everything as it was.
#include "ui/linkwlan.h"

#include <thread>

#include "tests/ui/settings_page_fixture.h"

namespace {

class LinkWlanTest : public SettingsPageTest {
protected:
    void SetUp() override {
        SettingsPageTest::SetUp();
        NetIdentity::setAddress("192.168.1.50", "255.255.255.0", "192.168.1.1");
    }
    linkwlan* open() { return openFrom<linkwlan>(PageId::LinkOption, PageId::LinkWlan); }
    QString stored(ConfigItem::ConfigName item) const {
        return ConfigEngine::pInstance()->stored_config_variant(item).toString();
    }
    // Right until the focus is on `entry`, then OK.
    void activate(linkwlan* page, int entry) {
        while (page->focusIndex() != entry) keys("R");
        keys("O");
    }
    void typeOctet(linkwlan* page, int octet, const char* text) {
        activate(page, octet);
        keys("#", text);
    }
};

TEST_F(LinkWlanTest, FieldsShowTheCurrentSettingsAndKeysWalkThem) {
    linkwlan* page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->typedSettings(), (QStringList{"192.168.1.50", "255.255.255.0", "192.168.1.1"}));
    runSteps(PageId::LinkWlan, {
                                   {"", "", 0, PageId::LinkWlan, {}},
                                   {"L", "", linkwlan::CancelButton, PageId::LinkWlan, {}},
                                   {"L", "", linkwlan::ApplyButton, PageId::LinkWlan, {}},
                                   {"R", "", linkwlan::CancelButton, PageId::LinkWlan, {}},
                                   {"R", "", 0, PageId::LinkWlan, {}},
                                   {"RRRO#", "7", 3, PageId::LinkWlan, {}},
                                   // Cancel: the settings menu's number, as the link menu's.
                                   {"LLLLO", "", -1, PageId::Option, {}},
                               });
    // Typed but not applied: nothing changed.
    EXPECT_EQ(NetIdentity::current().ip, "192.168.1.50");
    EXPECT_TRUE(root.board().shellLog().empty());
}

TEST_F(LinkWlanTest, OnlyTheGatewayChangedStoresAllThreeAndAppliesThem) {
    linkwlan* page = open();
    typeOctet(page, 11, "254");
    activate(page, linkwlan::ApplyButton);
    EXPECT_EQ(NetIdentity::current().gateway, "192.168.1.254");
    EXPECT_EQ(stored(ConfigItem::IPAddress), "192.168.1.50");
    EXPECT_EQ(stored(ConfigItem::SubNetMask), "255.255.255.0");
    EXPECT_EQ(stored(ConfigItem::GateWay), "192.168.1.254");
    const auto log = root.board().shellLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "ifconfig eth0 192.168.1.50 netmask 255.255.255.0"),
              log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "route add default gw 192.168.1.254 metric 100"),
              log.end());
    EXPECT_EQ(int(g_page_focus), PageId::LinkWlan);
}

TEST_F(LinkWlanTest, RefusedSettingsChangeNothingAndSayWhy) {
    struct Case {
        int octet;
        const char* typed;
    };
    const Case cases[] = {
        {3, "255"},  // the subnet's broadcast address
        {3, "0"},    // the subnet itself
        {0, "127"},  // loopback
        {5, "0"},    // mask 255.0.255.0 is not contiguous
        {9, "169"},  // gateway outside the subnet
        {2, "300"},  // not an octet
        {1, ""},     // nothing typed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "octet " << c.octet << " = \"" << c.typed << "\"");
        linkwlan* page = open();
        typeOctet(page, c.octet, c.typed);
        activate(page, linkwlan::ApplyButton);
        EXPECT_TRUE(noticeOf(page).startsWith("Not applied")) << noticeOf(page).toStdString();
        EXPECT_EQ(NetIdentity::current().ip, "192.168.1.50");
        EXPECT_EQ(NetIdentity::current().mask, "255.255.255.0");
        EXPECT_EQ(NetIdentity::current().gateway, "192.168.1.1");
        EXPECT_TRUE(root.board().shellLog().empty());
        page->close();
        flushDeletes();
    }
}

// The PC tool gives the box new settings (from a link thread) while the page
// is open: the fields follow, except one typed and not applied or being
// typed on the pad, and Apply keeps what the PC tool set.
TEST_F(LinkWlanTest, SettingsTheToolSetsShowAndApplyKeepsThem) {
    struct Case {
        const char* name;
        uint16_t port;      // 0: the control port stays
        int octet;          // typed on the pad: before the change (-1: none)
        int padOctet;       // on the pad while the change comes (-1: none)
        const char* typed;  // into that octet
        QStringList shown;
    };
    const Case cases[] = {
        {"same port", 0, -1, -1, "", {"10.1.2.3", "255.255.0.0", "10.1.0.1"}},
        {"a new port (a restart later)", 6001, -1, -1, "", {"10.1.2.3", "255.255.0.0", "10.1.0.1"}},
        {"a gateway octet typed before", 0, 11, -1, "9", {"10.1.2.3", "255.255.0.0", "10.1.0.9"}},
        {"an address octet on the pad", 0, -1, 3, "7", {"10.1.2.7", "255.255.0.0", "10.1.0.1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetIdentity::setAddress("192.168.1.50", "255.255.255.0", "192.168.1.1");
        linkwlan* page = open();
        if (c.octet >= 0) typeOctet(page, c.octet, c.typed);
        if (c.padOctet >= 0) activate(page, c.padOctet);
        Request set = Request::local(0xA4);
        set.u8(1).u8(0).u8(0).u8(0).bytes({10, 1, 2, 3}).bytes({255, 255, 0, 0});
        set.bytes({10, 1, 0, 1}).u16(c.port ? c.port : static_cast<uint16_t>(g_port.load()));
        std::thread link([&set] { set.send(); });
        link.join();
        ASSERT_EQ(set.status(), 0);
        if (c.padOctet >= 0) {
            EXPECT_TRUE(runUntil([&] { return page->octetText(0) == "10"; }));
            EXPECT_EQ(page->octetText(c.padOctet), "50");  // under the pad: as it was
            keys("#", c.typed);
        }
        EXPECT_TRUE(runUntil([&] { return page->typedSettings() == c.shown; }))
            << page->typedSettings().join(' ').toStdString();
        activate(page, linkwlan::ApplyButton);
        const NetIdentity::Values now = NetIdentity::current();
        EXPECT_EQ((QStringList{now.ip, now.mask, now.gateway}), c.shown);
        EXPECT_EQ(stored(ConfigItem::IPAddress), c.shown[0]);
        page->close();
        flushDeletes();
        g_port = 5005;
        g_app_reset_flag = 0;
    }
}

TEST_F(LinkWlanTest, ApplyWithNothingChangedDoesNothing) {
    linkwlan* page = open();
    activate(page, linkwlan::ApplyButton);
    EXPECT_TRUE(noticeOf(page).isEmpty());
    EXPECT_TRUE(root.board().shellLog().empty());
}

}  // namespace
