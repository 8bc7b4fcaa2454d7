// The factory page: choosing the language, and the three factory resets
// with what each keeps.
#include "ui/factory.h"

#include "core/factory_table.h"
#include "tests/ui/settings_page_fixture.h"

namespace {

namespace M = ImageMap;

uint32_t factoryValue(M::Field f) {
    const auto& table = ConfigEngine::default_para_ramlist;
    uint32_t v = 0;
    for (int i = f.width - 1; i >= 0; --i)
        v = v << 8 | table[f.offset - ParamFile::kImageOffset + i];
    return v;
}

class FactoryTest : public SettingsPageTest {
protected:
    void SetUp() override {
        SettingsPageTest::SetUp();
        set(M::kLanguage, 1);
        g_language = 1;
        // A device set up by its user.
        set(M::kBrightness, 7);
        set(M::edidTiming(0).width, 1234);
        set(M::kLedWidth, 3840);  // a screen size other than the factory one
        set(M::kLedHeight, 1080);
        set(M::kSelectedWindow, 2);
        persist();
        NetIdentity::setAddress("10.0.0.5", "255.0.0.0", "10.0.0.1");
    }
    factory* open() { return openFrom<factory>(PageId::AdvancedOption, PageId::Factory); }
    void checkReset(int entry, bool edidKept, bool networkReset);
};

TEST_F(FactoryTest, TheLanguageIsChosenWithKeysAndTheTextsFollow) {
    factory* page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->titleText(), "Factory setup");
    runSteps(PageId::Factory,
             {
                 {"O", "", factory::LanguageBox, PageId::Factory, {{M::kLanguage, 1}}},
                 {"RR", "", factory::LanguageBox, PageId::Factory, {{M::kLanguage, 1}}},
                 {"O", "", factory::LanguageBox, PageId::Factory, {{M::kLanguage, 3}}},
             });
    EXPECT_EQ(g_language.load(), 3);
    EXPECT_EQ(page->titleText(), QString::fromUtf8("Khôi phục cài đăt gốc"));
    EXPECT_EQ(scalerTook, 1);
    // Back while choosing keeps the language.
    runSteps(PageId::Factory,
             {{"OLB", "", factory::LanguageBox, PageId::Factory, {{M::kLanguage, 3}}},
              // The same language again writes nothing.
              {"O", "", factory::LanguageBox, PageId::Factory, {}},
              {"O", "", factory::LanguageBox, PageId::Factory, {{M::kLanguage, 3}}}});
    EXPECT_EQ(scalerTook, 1);
    // Back: the advanced menu sets its texts again.
    const int redraws = parent->redraws;
    keys("B");
    EXPECT_EQ(parent->redraws, redraws + 1);
    EXPECT_EQ(int(g_page_focus), PageId::AdvancedOption);
}

// OK on reset `entry`: every setting takes its factory value, except the
// EDID timings when they are kept and the network unless it is reset too.
void FactoryTest::checkReset(int entry, bool edidKept, bool networkReset) {
    factory* page = open();
    while (page->focusIndex() != entry) keys("R");
    keys("O");
    EXPECT_EQ(get(M::kBrightness), factoryValue(M::kBrightness));
    EXPECT_EQ(get(M::kLedWidth), factoryValue(M::kLedWidth));
    EXPECT_EQ(get(M::edidTiming(0).width), edidKept ? 1234u : factoryValue(M::edidTiming(0).width));
    // The screen size moved against the one stored: the sending card is
    // told and the first window has the sound.
    EXPECT_EQ(g_set_led_para.load(), 1);
    EXPECT_EQ(get(M::kSelectedWindow), 0u);
    EXPECT_EQ(scalerTook, 1);
    EXPECT_EQ(noticeShown(), 1);
    // The language went back to the factory one, and the page with it.
    EXPECT_EQ(g_language.load(), factoryValue(M::kLanguage));
    EXPECT_EQ(page->titleText(), QString::fromUtf8("工厂设置"));
    EXPECT_EQ(NetIdentity::current().ip, networkReset ? "192.168.1.199" : "10.0.0.5");
    EXPECT_EQ(NetIdentity::current().gateway, networkReset ? "192.168.1.1" : "10.0.0.1");
    if (networkReset) {
        EXPECT_EQ(ConfigEngine::pInstance()->stored_config_variant(ConfigItem::IPAddress),
                  "192.168.1.199");
    }
}

TEST_F(FactoryTest, KeepIp) { checkReset(factory::KeepIpButton, false, false); }
TEST_F(FactoryTest, KeepIpAndEdid) { checkReset(factory::KeepIpEdidButton, true, false); }
TEST_F(FactoryTest, ResetAll) { checkReset(factory::ResetAllButton, false, true); }

TEST_F(FactoryTest, ResetAllAtTheFactoryAddressLeavesTheNetworkAlone) {
    NetIdentity::setAddress("192.168.1.199", "255.255.0.0", "192.168.0.1");
    root.board().clearShellLog();
    factory* page = open();
    while (page->focusIndex() != factory::ResetAllButton) keys("R");
    keys("O");
    EXPECT_EQ(NetIdentity::current().mask, "255.255.0.0");
    for (const std::string& command : root.board().shellLog())
        EXPECT_EQ(command.find("ifconfig"), std::string::npos) << command;
}

TEST_F(FactoryTest, ASizeAsStoredDoesNotTroubleTheSendingCard) {
    set(M::kLedWidth, factoryValue(M::kLedWidth));
    set(M::kLedHeight, factoryValue(M::kLedHeight));
    persist();
    factory* page = open();
    keys("RO");
    (void)page;
    EXPECT_EQ(g_set_led_para.load(), 0);
    EXPECT_EQ(get(M::kSelectedWindow), factoryValue(M::kSelectedWindow));
}

}  // namespace
