/*
 * Checks the c331panel timing rules without a simulated chip. The timing list is checked against
 * its generating rule. A bare c331_panel goes through fillSplice and then kelApi_PnlInitOch3, and
 * the test reads back arrangement, totals, channel size and porches. deriveSystemWords and
 * kelApi_WriteRam are run on a panel prepared the same way. The tests share no state: each one
 * builds its own panel or list.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "video/c331_panel.h"

namespace {

using namespace c331panel;

// Every pair is an (HTT, VTT) total. HTT starts at 660 and steps by 4. The product HTT × VTT lies
// in [9900000, 9900000 + 8145). The first pair, 660 × 15000, hits the floor exactly.
TEST(TimingList, GeneratedByItsRule) {
    const auto& list = timingList();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front(), std::make_pair(660, 15000));
    EXPECT_EQ(list[1], std::make_pair(660, 15001));
    EXPECT_EQ(list.back(), std::make_pair(8280, 1196));
    EXPECT_NE(std::find(list.begin(), list.end(), std::make_pair(664, 14910)), list.end());
    int32_t lastH = 0;
    for (const auto& [h, v] : list) {
        ASSERT_EQ((h - 660) % 4, 0);
        ASSERT_GE(h, lastH);  // stored in HTT order
        lastH = h;
        // Every pair carries about 9.9 million pixel clocks.
        ASSERT_GE(int64_t{h} * v, 9900000);
        // The last pair, 8280 × 1196 = 9902880, is still under the ceiling of 9908145.
        ASSERT_LT(int64_t{h} * v, 9900000 + 8145);
        ASSERT_GE(v, static_cast<int32_t>(std::ceil(9900000.0 / h)));
    }
    // With HTT running 660, 664 … 8280 there are 1906 distinct widths. So 5200 entries means some
    // HTT values carry several VTT values, such as 660 with both 15000 and 15001.
    EXPECT_EQ(list.size(), 5200u);
}

// One row is the inputs to fillSplice followed by the values expected in the panel after
// kelApi_PnlInitOch3.
struct PanelCase {
    const char* name;
    int32_t ledW, ledH, out1W, out1H, splice;
    int32_t arrang, hcnt, vcnt, htt, vtt, U, V, xOffset, yOffset;
    int use1och;
    int32_t hfp, vfp, vsw;
};

// The 4K row picks 3904 × 2536 = 9900544, which meets the clock floor as the list rule requires.
// The CP21 and zero-screen rows both land on the list's first pair, 660 × 15000.
TEST(PanelSetUp, ArrangementTimingAndChannelSize) {
    const PanelCase cases[] = {
        // 4K on one channel: the first list pair with HTT ≥ 3904 and VTT ≥ 2172.
        {"4K none", 3840, 2160, 3840, 2160, 0, 5, 2, 1, 3904, 2536, 3840, 2160, 0, 0, 1, 4, 3, 3},
        // 8K: big, width halved before the search.
        {"8K none", 7680, 2160, 7680, 2160, 0, 6, 4, 1, 3916, 2529, 3840, 2160, 0, 0, 0, 32, 32,
         12},
        {"1080p copy", 1920, 1080, 1920, 1080, 4, 5, 2, 1, 1984, 4990, 1920, 1080, 0, 0, 1, 4, 3,
         3},
        // Mode 9 is mode 3 (H): U rounded up to a multiple of 4.
        {"mode 9 as H", 3838, 1080, 1919, 1080, 9, 5, 2, 1, 1984, 4990, 1920, 4978, 1, 0, 1, 4, 3,
         3},
        // Splice H with a width no list pair covers: U = 8501 rounds up to 8504.
        {"H rounds U up", 34006, 100, 17003, 100, 3, 5, 2, 1, 8565, 112, 8504, 100, 0, 0, 0, 4, 3,
         3},
        // Vertical splice: channel height from the taller part, origin below it.
        {"V small", 1920, 2000, 1920, 1200, 2, 8, 1, 2, 1984, 4990, 1920, 1200, 0, 0, 1, 4, 3, 3},
        {"HV big", 3840, 5400, 3840, 2700, 1, 7, 2, 2, 1996, 4960, 1920, 2700, 0, 0, 0, 32, 32, 12},
        {"CP21", 1920, 1080, 0, 0, 5, 5, 2, 1, 660, 15000, 596, 1080, 0, 0, 1, 4, 3, 3},
        {"zero screen", 0, 0, 0, 0, 0, 5, 2, 1, 660, 15000, 596, 0, 0, 0, 1, 4, 3, 3},
    };
    for (const PanelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh panel, so no field carries over from the row before.
        c331_panel pnl;
        fillSplice(pnl, c.ledW, c.ledH, c.out1W, c.out1H, c.splice);
        kelApi_PnlInitOch3(pnl);
        EXPECT_EQ(pnl.arrang, c.arrang);
        EXPECT_EQ(pnl.och_HCnt, c.hcnt);
        EXPECT_EQ(pnl.och_VCnt, c.vcnt);
        EXPECT_EQ(pnl.HTT, c.htt);
        EXPECT_EQ(pnl.VTT, c.vtt);
        EXPECT_EQ(pnl.U, c.U);
        EXPECT_EQ(pnl.V, c.V);
        EXPECT_EQ(pnl.xOffset, c.xOffset);
        EXPECT_EQ(pnl.yOffset, c.yOffset);
        EXPECT_EQ(pnl.use1och, c.use1och);
        EXPECT_EQ(pnl.HFP, c.hfp);
        EXPECT_EQ(pnl.VFP, c.vfp);
        EXPECT_EQ(pnl.VSW, c.vsw);
        // The sync width is 12 in every row, whatever the splice or size.
        EXPECT_EQ(pnl.HSW, 12);
    }
}

// The porch words follow from total = active + sync + front + back. For 4K that gives an HBP of
// 3904 − 3840 − 12 − 4 = 48 and a VBP of 2536 − 2160 − 3 − 3 = 370. The active region then starts
// at 12 + 48 = 60 and ends at 3900.
TEST(PanelSetUp, SystemWordsAndWriteBack) {
    c331_panel pnl;
    fillSplice(pnl, 3840, 2160, 3840, 2160, 0);
    kelApi_PnlInitOch3(pnl);
    c331_param p;
    deriveSystemWords(pnl, p);
    EXPECT_EQ(p.PS_ACTHW, 3840);
    EXPECT_EQ(p.PS_ACTVW, 2160);
    EXPECT_EQ(p.PS_HTOTAL, 3904);
    EXPECT_EQ(p.PS_VTOTAL, 2536);
    EXPECT_EQ(p.PS_HBP, 3904 - 3840 - 12 - 4);
    EXPECT_EQ(p.PS_VBP, 2536 - 2160 - 3 - 3);
    EXPECT_EQ(p.PS_OAOIHST, 12 + p.PS_HBP);
    EXPECT_EQ(p.PS_OAOIHED, 12 + p.PS_HBP + 3840);
    EXPECT_EQ(p.PS_OAOIVED, 3 + p.PS_VBP + 2160);
    EXPECT_EQ(p.PS_VBOTX_MODE, 2);
    EXPECT_EQ(p.PS_VBOTX_LAYOUT, 0);

    // Links and channels depend only on splice and use1och. For example, splice 3 reports 2
    // channels with use1och set and 4 without it.
    struct Case {
        int splice, use1och;
        uint16_t links, channels;
    } cases[] = {{0, 1, 1, 1}, {0, 0, 1, 2}, {4, 0, 1, 2}, {3, 1, 1, 2},
                 {3, 0, 1, 4}, {1, 1, 2, 1}, {2, 0, 2, 2}, {5, 0, 2, 2}};
    // The same 4K panel is reused and only splice and use1och are changed, so U stays 3840 in
    // every write-back.
    for (const Case& c : cases) {
        pnl.splice = c.splice;
        pnl.use1och = static_cast<uint8_t>(c.use1och);
        WriteBack w = kelApi_WriteRam(pnl);
        EXPECT_EQ(w.links, c.links) << c.splice;
        EXPECT_EQ(w.channels, c.channels) << c.splice << " " << c.use1och;
        EXPECT_EQ(w.U, 3840);
    }
}

}  // namespace
