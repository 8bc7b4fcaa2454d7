// The serial link page shows its fixed settings; only Back and Mode act.
#include "ui/linkcom.h"

#include "tests/ui/settings_page_fixture.h"

namespace {

// Opened from the link menu, yet Back lands on the settings menu (Option), as the second step
// expects; Left, Right and OK keep focus on 0.
TEST_F(SettingsPageTest, LinkComShowsTheSerialSettingsAndOnlyLeaves) {
    auto* page = openFrom<linkcom>(PageId::LinkOption, PageId::LinkCom);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(labelText(page, "label_value1"), "115200");
    EXPECT_EQ(labelText(page, "label_value2"), "8");
    EXPECT_EQ(labelText(page, "label_value3"), "1");
    EXPECT_EQ(page->titleText(), "Serial port");
    runSteps(PageId::LinkCom, {
                                  {"LRO", "", 0, PageId::LinkCom, {}},
                                  {"B", "", -1, PageId::Option, {}},
                              });
    // No key in the walk asked the scaler for an update.
    EXPECT_EQ(scalerTook, 0);
}

}  // namespace
