/*
 * Checks how the c331alloc functions give windows output channels, margins and overlays, and how
 * the c331geo geometry follows from them. layout() builds a c331_layout from plain rectangles.
 * kelApi_MultiWinChAlloc fills each window's span (totalh by totalv) and channel list.
 * kelApi_MultiWinChInit turns that layout into a c331_param, which calc_iwin, calc_owin2,
 * calc_oact and calc_scaling read. The cases cover spans and margins per arrangement, refusals and
 * their messages, overlays on idle channels, input port conversion, crop offsets and preset
 * tiling. A seeded random sweep checks only that the results stay in bounds.
 */
#include <gtest/gtest.h>

#include <random>

#include "video/c331_alloc.h"
#include "video/c331_geometry.h"

namespace {

using namespace c331alloc;

// Coordinates are cast to uint16_t, so values above 65535 wrap. Each window's priority equals its
// index, and winCount comes from the vector's size.
c331_layout layout(int arrang, int32_t U, int32_t V, std::vector<ST_RECT> windows) {
    c331_layout L;
    L.arrang = arrang;
    L.U = U;
    L.V = V;
    L.winCount = static_cast<int32_t>(windows.size());
    for (size_t i = 0; i < windows.size(); ++i) {
        L.win[i].x = static_cast<uint16_t>(windows[i].x);
        L.win[i].y = static_cast<uint16_t>(windows[i].y);
        L.win[i].w = static_cast<uint16_t>(windows[i].w);
        L.win[i].h = static_cast<uint16_t>(windows[i].h);
        L.win[i].priority = static_cast<uint8_t>(i);
    }
    return L;
}

// Reads totalh × totalv entries of ochLst, one per spanned channel; a zero span gives an empty
// list.
std::vector<int> och(const ST_WIN_INFO& w) {
    std::vector<int> out;
    for (int k = 0; k < w.totalh * w.totalv; ++k) out.push_back(w.ochLst[k]);
    return out;
}

// Margins are left, right, top, bottom. In "4x2 block", x 1900 + w 2000 ends at 3900, which spans
// 3 columns: the right margin is 5760 − 3900 = 1860. y 1000 + h 100 ends at 1100 over 2 rows: the
// bottom margin is 2160 − 1100 = 1060. Channels 0, 1, 2 and then 4, 5, 6 show the grid is four
// wide.
TEST(Allocation, SpansChannelsAndMargins) {
    struct Case {
        const char* name;
        int arrang;
        int32_t U, V;
        ST_RECT win;
        int totalh, totalv;
        std::vector<int> channels;
        int32_t margins[4];
    } cases[] = {
        {"8x1 straddling", 0, 1920, 1080, {1000, 0, 2000, 1080}, 2, 1, {0, 1}, {1000, 840, 0, 0}},
        {"right edge on the border", 0, 1920, 1080, {0, 0, 1920, 1080}, 1, 1, {0}, {0, 0, 0, 0}},
        {"starts on the border", 0, 1920, 1080, {1920, 0, 100, 100}, 1, 1, {1}, {0, 1820, 0, 980}},
        {"4x2 block",
         1,
         1920,
         1080,
         {1900, 1000, 2000, 100},
         3,
         2,
         {0, 1, 2, 4, 5, 6},
         {1900, 3 * 1920 - 3900, 1000, 2 * 1080 - 1100}},
        {"2x2 table", 4, 1920, 1080, {0, 540, 3840, 1080}, 2, 2, {0, 1, 2, 3}, {0, 0, 540, 540}},
        {"1x4 table", 3, 1920, 1080, {0, 1080, 1920, 2160}, 1, 2, {1, 2}, {0, 0, 0, 0}},
        // Side by side double-size channels: only the horizontal position decides.
        {"2x1: columns only",
         5,
         3840,
         2160,
         {3000, 500, 1000, 100},
         2,
         1,
         {0, 1},
         {3000, 3680, 500, 1560}},
        // Stacked: only the vertical position decides.
        {"1x2: rows only",
         8,
         3840,
         1080,
         {1320, 1000, 100, 200},
         1,
         2,
         {0, 1},
         {1320, 2420, 1000, 960}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case allocates a single window on its own layout.
        c331_layout L = layout(c.arrang, c.U, c.V, {c.win});
        kelApi_MultiWinChAlloc(L);
        EXPECT_EQ(L.win[0].totalh, c.totalh);
        EXPECT_EQ(L.win[0].totalv, c.totalv);
        EXPECT_EQ(och(L.win[0]), c.channels);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(kelApi_OchGetWinOffset1(L, L.win[0], k), c.margins[k]) << k;
    }
}

// The bad window sits between two full-size ones. In "more than 8 columns", 65535 / 1920 rounds up
// to 35 columns, which the message reports. In "3x3 channels", 5760 / 1920 and 3240 / 1080 give 3
// × 3 = 9.
TEST(Allocation, RefusalsLeaveAZeroSpanWithTheirMessages) {
    struct Case {
        const char* name;
        int arrang;
        ST_RECT win;
        std::vector<std::string> messages;
    } cases[] = {
        {"3x3 channels",
         1,
         {0, 0, 3 * 1920, 3 * 1080},
         {"totalh(3)*totalv(3)=9 > 8\n", "win1 alloc och FAIL\n"}},
        {"more than 8 columns",
         0,
         {0, 0, 65535, 1080},
         {"totalh:35 > 8\n", "win1 alloc och FAIL\n"}},
        {"past the grid", 2, {0, 0, 5 * 1920, 1080}, {"win1 alloc och FAIL\n"}},
        {"zero width", 2, {0, 0, 0, 1080}, {"win1 alloc och FAIL\n"}},
        {"below the single row", 5, {0, 1000, 100, 100}, {"win1 alloc och FAIL\n"}},
        {"right of the single column", 8, {1900, 0, 100, 100}, {"win1 alloc och FAIL\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c331_layout L =
            layout(c.arrang, 1920, 1080, {{0, 0, 1920, 1080}, c.win, {0, 0, 1920, 1080}});
        kelApi_MultiWinChAlloc(L);
        EXPECT_EQ(L.messages, c.messages);
        EXPECT_EQ(L.win[0].totalh, 1);
        EXPECT_EQ(L.win[1].totalh * L.win[1].totalv, 0);
        // The allocation ends at the failing window.
        EXPECT_EQ(L.win[2].totalh, 0);
        c331_param p;
        // Init is run on the refused layout too: the failing window gets a zero shape and a zero
        // input width.
        kelApi_MultiWinChInit(L, p);
        EXPECT_EQ(p.PM_WIN_SHAPE[1][0] * p.PM_WIN_SHAPE[1][1], 0);
        EXPECT_EQ(c331geo::calc_iwin(p, 1).HW, 0);
    }
}

// Arrangement 2 with U 1920 gives a canvas of four channels across, so each 7680-wide window spans
// channels 0–3.
TEST(Allocation, CoveredAreasGetIdleChannelsAsOverlays) {
    // Two full-canvas windows on a four-channel grid, then a third.
    c331_layout L =
        layout(2, 1920, 1080, {{0, 0, 7680, 1080}, {0, 0, 7680, 1080}, {0, 0, 7680, 1080}});
    // The first window takes channels 0–3. The second, lying over it, is given the idle channels
    // 4–7 as overlays, and ochPosLst records which of its positions each one serves.
    kelApi_MultiWinChAlloc(L);
    c331_param p;
    // Priorities are changed after allocation but before init, so only init sees the new order.
    L.win[0].priority = 1;  // window 1 (priority 0) is on top
    L.win[1].priority = 0;
    L.win[2].priority = 2;
    uint32_t mask = kelApi_MultiWinChInit(L, p);
    EXPECT_EQ(och(L.win[0]), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(och(L.win[1]), (std::vector<int>{4, 5, 6, 7}));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(L.win[1].ochPosLst[k], k);
    for (int c = 4; c < 8; ++c) EXPECT_EQ(L.overlayFlag[c], 1);
    // Nothing idle is left for the third window: it keeps its claimed channels.
    EXPECT_EQ(och(L.win[2]), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(
        std::count(L.messages.begin(), L.messages.end(), "\t not found idle CH, !!!!!why!!!!!\r"),
        4);
    EXPECT_EQ(mask, 0xFFu);
    for (int c = 4; c < 8; ++c) {
        EXPECT_EQ(p.PM_WIN_NUM[c], 1);
        EXPECT_EQ(p.PM_AREA_NUM[c], c - 4);
        // The window on top has the higher layer where they overlap.
        EXPECT_GT(p.PM_OVERLAY[c], p.PM_OVERLAY[c - 4]) << c;
    }
    EXPECT_EQ(p.PM_OVERLAY_PRI[0], 4);
    EXPECT_EQ(p.PM_OVERLAY_PRI[1], 5);
}

TEST(Allocation, PortConversionAndCropOffsets) {
    // Sources 0–3 map to ports 2, 1, 0 and 5, and sources 4–6 and −1 give 255.
    const int ports[] = {2, 1, 0, 5, 255, 255, 255};
    for (int s = 0; s < 7; ++s) EXPECT_EQ(kelApi_inputCvtC331(s), ports[s]) << s;
    EXPECT_EQ(kelApi_inputCvtC331(-1), 255);

    c331_param p;
    p.PI_ACT[0] = {0, 1920, 0, 1080};
    p.PI_ACT[5] = {0, 1920, 0, 2160};
    p.PI_LANE[5] = 2;  // a narrow V-by-One link carries half the width
    // Port 0 crop: the right offset is 1920 − (100 + 1000) = 820 and the bottom is 1080 − (50 +
    // 500) = 530. In the second case 1920 − 2100 = −180, which is set to 0 with one message.
    struct Case {
        int port;
        ST_RECT crop;
        int32_t off[4];
        int resets;
    } cases[] = {
        {0, {100, 50, 1000, 500}, {100, 820, 50, 530}, 0},
        {0, {100, 0, 2000, 1080}, {100, 0, 0, 0}, 1},  // wider than the source: right 1920 - 2100
        {5, {0, 0, 3840, 2160}, {0, 0, 0, 0}, 0},
        {1, {0, 0, 10, 10}, {0, 0, 0, 0}, 0},  // no signal on the port
    };
    for (const Case& c : cases) {
        std::vector<std::string> messages;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(kelApi_CropGetOffset(p, c.port, c.crop, k, &messages), c.off[k]);
        EXPECT_EQ(std::count(messages.begin(), messages.end(),
                             "[kelApi_CropGetOffset] offset:-180 < 0, reset to zeruo\n"),
                  c.resets);
    }
}

// kelApi_MultiWinInit returns how many rectangles it wrote to out. Arrangement 9 splits 3840 ×
// 2160 into four 1920 × 1080 tiles, 10 makes a row of four and 11 a column of four.
TEST(Allocation, PresetsTileTheCanvasInChannelUnits) {
    struct Case {
        int arrang, count;
        int32_t canvasW, canvasH;
        std::vector<ST_RECT> rects;
    } cases[] = {
        {5, 1, 3840, 2160, {{0, 0, 3840, 2160}}},
        {9,
         4,
         3840,
         2160,
         {{0, 0, 1920, 1080},
          {1920, 0, 1920, 1080},
          {0, 1080, 1920, 1080},
          {1920, 1080, 1920, 1080}}},
        {10,
         4,
         7680,
         1080,
         {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}, {3840, 0, 1920, 1080}, {5760, 0, 1920, 1080}}},
        {11,
         4,
         1920,
         4320,
         {{0, 0, 1920, 1080}, {0, 1080, 1920, 1080}, {0, 2160, 1920, 1080}, {0, 3240, 1920, 1080}}},
    };
    for (const Case& c : cases) {
        c331_layout L = layout(c.arrang, 1920, 1080, {});
        L.canvasW = c.canvasW;
        L.canvasH = c.canvasH;
        ST_RECT out[10];
        ASSERT_EQ(kelApi_MultiWinInit(L, c.count, out), static_cast<int>(c.rects.size()));
        for (size_t i = 0; i < c.rects.size(); ++i) {
            EXPECT_EQ(out[i].x, c.rects[i].x);
            EXPECT_EQ(out[i].y, c.rects[i].y);
            EXPECT_EQ(out[i].w, c.rects[i].w);
            EXPECT_EQ(out[i].h, c.rects[i].h);
        }
    }
}

// Any parameter image: allocation and geometry terminate, and every piece
// they produce lies inside its output channel.
TEST(Allocation, RandomLayoutsStayInsideTheChannels) {
    // With a fixed seed, a failing round repeats and its number is printed.
    std::mt19937 rng(12345);
    auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 3000; ++round) {
        c331_layout L;
        L.arrang = any(-2, 20);
        // Half the rounds use channel sizes in range, the others small values including zero and
        // negatives. The arrangement and window count also go past their valid ranges.
        L.U = any(0, 1) ? any(1, 4096) : any(-5, 5);
        L.V = any(0, 1) ? any(1, 2200) : any(-5, 5);
        L.winCount = any(-1, 8);
        for (auto& w : L.win) {
            // Shifting right by 0 to 16 spreads the coordinates over all magnitudes; a shift of 16
            // gives 0.
            w.x = static_cast<uint16_t>(any(0, 65535) >> any(0, 16));
            w.y = static_cast<uint16_t>(any(0, 65535) >> any(0, 16));
            w.w = static_cast<uint16_t>(any(0, 65535) >> any(0, 16));
            w.h = static_cast<uint16_t>(any(0, 65535) >> any(0, 16));
            w.priority = static_cast<uint8_t>(any(0, 255));
            w.source = static_cast<uint8_t>(any(0, 255));
        }
        kelApi_MultiWinChAlloc(L);
        c331_param p;
        // The channel size is also given to the param, so the geometry checks against the same U
        // and V.
        p.PS_ACTHW = L.U;
        p.PS_ACTVW = L.V;
        for (auto& a : p.PI_ACT) a = {0, any(0, 8000), 0, any(0, 5000)};
        kelApi_MultiWinChInit(L, p);
        for (int w = 0; w < kC331Windows; ++w) {
            // Windows with no shape were not allocated and have no geometry to check.
            if (!p.PM_WIN_SHAPE[w][0]) continue;
            ASSERT_LE(p.PM_WIN_SHAPE[w][0] * p.PM_WIN_SHAPE[w][1], 8);
            for (int k = 0; k < 4; ++k) ASSERT_GE(p.PM_WIN_OFFSET[w][k], 0) << round;
            _ImageWindowDef_st iw = c331geo::calc_iwin(p, w);
            _ImageWindowDef_st ow = c331geo::calc_owin2(p, w, iw);
            _ImageWindowDef2_St parts[8];
            c331geo::calc_oact(p, ow, parts, w);
            // Every one of the eight output pieces must lie inside the U × V channel.
            for (int i = 0; i < 8; ++i) {
                ASSERT_GE(parts[i].HST, 0);
                ASSERT_GE(parts[i].HW, 0);
                ASSERT_LE(parts[i].HST + parts[i].HW, L.U) << round;
                ASSERT_LE(parts[i].VST + parts[i].VW, L.V) << round;
            }
            _ScalingSt s;
            c331geo::calc_scaling(iw, ow, s);
            ASSERT_LE(s.hzoom, 65537u);
            ASSERT_LE(s.hshrink, 65537u);
            // Every channel in the list must be one of the eight output channels.
            for (int k = 0; k < p.PM_WIN_SHAPE[w][0] * p.PM_WIN_SHAPE[w][1]; ++k)
                ASSERT_LT(L.win[w].ochLst[k], 8) << round;
        }
    }
}

}  // namespace
