// The network page: octets typed on the pad, the three settings applied
// together, and settings the check refuses leaving everything as it was.
#include "ui/linkwlan.h"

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

TEST_F(LinkWlanTest, ApplyWithNothingChangedDoesNothing) {
    linkwlan* page = open();
    activate(page, linkwlan::ApplyButton);
    EXPECT_TRUE(noticeOf(page).isEmpty());
    EXPECT_TRUE(root.board().shellLog().empty());
}

}  // namespace
