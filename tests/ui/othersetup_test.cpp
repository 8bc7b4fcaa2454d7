// The other settings page: each box changed with keys and applied with OK.
#include "ui/othersetup.h"

#include "tests/ui/settings_page_fixture.h"

namespace {

namespace M = ImageMap;

class OtherSetupTest : public SettingsPageTest {
protected:
    void SetUp() override {
        SettingsPageTest::SetUp();
        set(M::window(0).enable, 1);
        set(M::window(2).enable, 1);  // windows 1 and 3 on the screen
        set(M::window(0).sound, 0x80FF);
        set(M::window(2).flagsLow, 0x03);
        set(M::window(2).dotByDot, 0x80);
        set(M::fade(3).in, 0x1234);
    }
    othersetup* open() { return openFrom<othersetup>(PageId::AdvancedOption, PageId::OtherSetup); }
};

TEST_F(OtherSetupTest, EachBoxAppliesItsSetting) {
    othersetup* page = open();
    ASSERT_NE(page, nullptr);
    QComboBox* windows = page->box(othersetup::VolumeWindow);
    ASSERT_EQ(windows->count(), 2);
    EXPECT_EQ(windows->itemText(1), "image3");
    runSteps(PageId::OtherSetup,
             {
                 // Window 3's sound, on.
                 {"ORO",
                  "",
                  othersetup::VolumeWindow,
                  PageId::OtherSetup,
                  {{M::kSelectedWindow, 2}, {M::window(2).sound, 0x80FF}}},
                 // and off.
                 {"RORO",
                  "",
                  othersetup::VolumeOnOff,
                  PageId::OtherSetup,
                  {{M::kSelectedWindow, 2}, {M::window(2).sound, 0}, {M::window(0).sound, 0x80FF}}},
                 // Fade between sources.
                 {"RORO",
                  "",
                  othersetup::SwitchMode,
                  PageId::OtherSetup,
                  {{M::kSwitchEffect, 1},
                   {M::window(0).flagsLow, 0x04},
                   {M::window(2).flagsLow, 0x07},
                   {M::fade(3).in, 0x123C},
                   {M::fade(15).out, 60}}},
                 // Seamless again: the fade bits go, the fade times stay.
                 {"OLO",
                  "",
                  othersetup::SwitchMode,
                  PageId::OtherSetup,
                  {{M::kSwitchEffect, 0}, {M::window(2).flagsLow, 0x03}, {M::fade(15).out, 60}}},
                 // Projection: nothing to write.
                 {"RORO", "", othersetup::Projection, PageId::OtherSetup, {}},
                 // WiFi off, then on.
                 {"RORO", "", othersetup::WifiState, PageId::OtherSetup, {{M::kWifiOff, 1}}},
                 {"OLO", "", othersetup::WifiState, PageId::OtherSetup, {{M::kWifiOff, 0}}},
                 // Dot-by-dot on: the setting and every window.
                 {"ROLO",
                  "",
                  othersetup::DotByDot,
                  PageId::OtherSetup,
                  {{M::kDotByDot, 1}, {M::window(0).dotByDot, 1}, {M::window(2).dotByDot, 0x81}}},
                 // Back while changing a box applies nothing.
                 {"ORB", "", othersetup::DotByDot, PageId::OtherSetup, {{M::kDotByDot, 1}}},
                 {"B", "", -1, PageId::AdvancedOption, {}},
             });
    EXPECT_EQ(scalerTook, 7);
}

TEST_F(OtherSetupTest, BoxesShowTheImage) {
    set(M::kSelectedWindow, 2);
    set(M::window(2).sound, 0);
    set(M::kSwitchEffect, 1);
    set(M::kWifiOff, 1);
    set(M::kDotByDot, 1);
    othersetup* page = open();
    EXPECT_EQ(page->box(othersetup::VolumeWindow)->currentText(), "image3");
    EXPECT_EQ(page->box(othersetup::VolumeOnOff)->currentText(), "Off");
    EXPECT_EQ(page->box(othersetup::SwitchMode)->currentText(), "Fade");
    EXPECT_EQ(page->box(othersetup::WifiState)->currentText(), "Off");
    EXPECT_EQ(page->box(othersetup::DotByDot)->currentText(), "On");
    // A window switched off elsewhere leaves the list on the next sync.
    set(M::window(2).enable, 0);
    set(M::kSelectedWindow, 0);
    sync();
    EXPECT_EQ(page->box(othersetup::VolumeWindow)->count(), 1);
}

}  // namespace
