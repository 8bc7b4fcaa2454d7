// The colour temperature page: the type stepped with OK, the gains edited
// like the picture values.
#include "ui/temperature.h"

#include "tests/ui/settings_page_fixture.h"

namespace {

namespace M = ImageMap;

// Starts with type 2, which reads "nature", red and green at 64 and blue at 100.
TEST_F(SettingsPageTest, TemperatureTypeAndGains) {
    set(M::kColourTempType, 2);
    set(M::kColourTempRed, 64);
    set(M::kColourTempGreen, 64);
    set(M::kColourTempBlue, 100);
    auto* page = openFrom<temperature>(PageId::ImageQuality, PageId::Temperature);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->typeText(), "nature");
    // Trace: OK steps the type 2 → 3 → 0, wrapping. On Red, OK then two Rights give 64 + 2 = 66,
    // and OK keeps it. On Green, OK then Left gives 63, and Back restores 64. Blue stays at 100.
    // The last Back closes the page with red still 66.
    runSteps(PageId::Temperature,
             {
                 {"O", "", temperature::TypeButton, PageId::Temperature, {{M::kColourTempType, 3}}},
                 {"O", "", temperature::TypeButton, PageId::Temperature, {{M::kColourTempType, 0}}},
                 {"RORR", "", temperature::Red, PageId::Temperature, {{M::kColourTempRed, 66}}},
                 {"O", "", temperature::Red, PageId::Temperature, {{M::kColourTempRed, 66}}},
                 {"ROL", "", temperature::Green, PageId::Temperature, {{M::kColourTempGreen, 63}}},
                 {"B", "", temperature::Green, PageId::Temperature, {{M::kColourTempGreen, 64}}},
                 // At the top a step writes the top again.
                 {"RORO", "", temperature::Blue, PageId::Temperature, {{M::kColourTempBlue, 100}}},
                 {"R", "", temperature::TypeButton, PageId::Temperature, {}},
                 {"B", "", -1, PageId::ImageQuality, {{M::kColourTempRed, 66}}},
             });
    // keys() counts at most one request per key, and only while holdScaler is false; seven of the
    // presses raised one.
    EXPECT_EQ(scalerTook, 7);
}

}  // namespace
