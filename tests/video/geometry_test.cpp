/*
 * Checks the c331geo window arithmetic on c331_param values: per-axis scaling ratios and
 * filter-table choice, the input window from a port's size, flags and crop, and the output window
 * from its area and margins. It also covers the split of an output window over panel columns and
 * rows and the stitching of several ports into one dot-by-dot picture. Each test sets only the
 * parameters its cases turn on and compares windows field by field as HST, HW, VST, VW.
 */
#include <gtest/gtest.h>

#include "video/c331_geometry.h"

namespace {

using namespace c331geo;

TEST(Scaling, RatiosAndModesPerAxis) {
    struct Case {
        int32_t in, out;
        // 0 for equal or unusable sizes, 1 for shrink, 2 for zoom.
        int32_t mode;
        // The ratio is (smaller − 1) × 65536 / (larger − 1) + 1: 3840 to 1920 gives 125,763,584 /
        // 3839 = 32759, plus 1 is 32760.
        uint32_t shrink, zoom;
    } cases[] = {
        {1920, 1920, 0, 0, 0},
        {1920, 3840, 2, 0, 32760},  // (1919 × 65536) / 3839 + 1
        {3840, 1920, 1, 32760, 0},
        {0, 1920, 0, 0, 0},
        {1920, 0, 0, 0, 0},
        {-5, 100, 0, 0, 0},
        {1, 2, 2, 0, 1},  // in − 1 = 0: the smallest step
        {2, 1, 1, 1, 0},
        {65535, 2, 1, 2, 0},   // (1 × 65536) / 65534 + 1
        {2, 131070, 2, 0, 1},  // no 32-bit overflow in the products
        {131070, 65535, 1, 32768, 0},
    };
    // The last case's product 65534 × 65536 = 4,294,836,224 is past the signed 32-bit range, and
    // its ratio comes out as 32767 + 1 = 32768.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out);
        // Same size on both axes, so horizontal and vertical results must agree.
        _ImageWindowDef_st iw{0, c.in, 0, c.in}, ow{0, c.out, 0, c.out};
        _ScalingSt s;
        calc_scaling(iw, ow, s);
        EXPECT_EQ(s.hmode, c.mode);
        EXPECT_EQ(s.vmode, c.mode);
        EXPECT_EQ(s.hshrink, c.shrink);
        EXPECT_EQ(s.vshrink, c.shrink);
        EXPECT_EQ(s.hzoom, c.zoom);
        EXPECT_EQ(s.vzoom, c.zoom);
    }
}

// Adjacent cases bracket each step of both ladders; table and row do not always move together
// (49152 to 49153 changes the table, not the row), and ratio 0, no shrink, takes table 44 with row
// 1.
TEST(Scaling, FilterTableLadders) {
    struct Case {
        uint32_t ratio;
        int table, row;
    } cases[] = {
        {0, 44, 1},     {1, 1, 1},      {13107, 1, 1},  {13108, 2, 2},  {26214, 2, 2},
        {26215, 4, 3},  {32760, 4, 3},  {32768, 4, 3},  {32769, 6, 4},  {39321, 6, 4},
        {39322, 8, 5},  {45875, 8, 5},  {45876, 12, 6}, {49152, 12, 6}, {49153, 17, 6},
        {52428, 17, 6}, {52429, 22, 7}, {55706, 27, 7}, {58982, 27, 7}, {58983, 32, 8},
        {62259, 32, 8}, {62260, 38, 9}, {65000, 38, 9}, {65001, 44, 9}, {70000, 44, 9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shrinkTable(c.ratio), c.table) << c.ratio;
        EXPECT_EQ(vshrink4Row(c.ratio), c.row) << c.ratio;
    }
}

// Panel columns are PS_ACTHW wide: a window at 100 of width 2000 gives column 0 its last 1820
// pixels and column 1 the first 180; untouched columns get 0, 0.
TEST(Oact, SplitsTheWindowOverPanelColumnsAndRows) {
    struct Case {
        const char* name;
        int cols;
        int32_t hst, hw;
        std::vector<std::pair<int32_t, int32_t>> parts;  // (HST, HW) per column
        // Index of the first and last column the window reaches, -1 for none; a window ending
        // exactly on a border does not reach the next column.
        int first, last;                                 // columns carrying the flags
    } cases[] = {
        {"straddles two", 2, 100, 2000, {{100, 1820}, {0, 180}}, 0, 1},
        {"inside column 1 of 3", 3, 1920 + 10, 500, {{0, 0}, {10, 500}, {0, 0}}, 1, 1},
        {"exactly one column", 1, 0, 1920, {{0, 1920}}, 0, 0},
        {"ends on the border", 2, 0, 1920, {{0, 1920}, {0, 0}}, 0, 0},
        {"three full", 3, 0, 5760, {{0, 1920}, {0, 1920}, {0, 1920}}, 0, 2},
        {"zero width", 2, 0, 0, {{0, 0}, {0, 0}}, -1, -1},
        {"one pixel short of the border", 2, 0, 1919, {{0, 1919}, {0, 0}}, 0, 0},
        {"into column 1, one pixel short", 2, 100, 3739, {{100, 1820}, {0, 1919}}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c331_param p;
        p.PS_ACTHW = 1920;
        p.PS_ACTVW = 1080;
        p.PM_WIN_SHAPE[2][0] = c.cols;
        p.PM_WIN_SHAPE[2][1] = c.cols;  // the rows get the same split on the vertical axis
        _ImageWindowDef2_St out[8];
        // Same numbers on the vertical axis scaled to the panel height.
        calc_oact(p, {c.hst, c.hw, c.hst * 1080 / 1920, c.hw * 1080 / 1920}, out, 2);
        for (int i = 0; i < c.cols; ++i) {
            EXPECT_EQ(out[i].HST, c.parts[i].first) << i;
            EXPECT_EQ(out[i].HW, c.parts[i].second) << i;
            EXPECT_EQ(out[i].firstH, i == c.first) << i;
            EXPECT_EQ(out[i].lastH, i == c.last) << i;
            EXPECT_EQ(out[i].firstV, i == c.first) << i;
            EXPECT_EQ(out[i].lastV, i == c.last) << i;
        }
    }
}

struct IwinCase {
    const char* name;
    int shapeH, shapeV;
    int32_t hw, vw;      // PI_ACT of the port
    int dbl, interlace;  // port flags
    int mainIch;
    int cropOn;
    // Crop amounts left, right, top, bottom: 100, 20, 10, 70 give HST 100, HW 1920 − 120 = 1800,
    // VST 10, VW 1080 − 80 = 1000.
    int32_t off[4];
    _ImageWindowDef_st expect;
};

// Interlace doubles the height on ICH 2 but not ICH 5 unless crop is on; a crop that leaves
// nothing is ignored, and no signal or an off shape gives an empty window.
TEST(Iwin, FromPortSizeCropAndFlags) {
    const IwinCase cases[] = {
        {"shape off", 0, 1, 1920, 1080, 0, 0, 0, 0, {}, {0, 0, 0, 0}},
        {"no signal", 1, 1, 0, 1080, 0, 0, 0, 0, {}, {0, 0, 0, 0}},
        {"plain", 1, 1, 1920, 1080, 0, 0, 0, 0, {}, {0, 1920, 0, 1080}},
        {"double width", 1, 1, 960, 1080, 1, 0, 0, 0, {}, {0, 1920, 0, 1080}},
        {"interlaced on ICH 2", 1, 1, 1920, 540, 0, 1, 2, 0, {}, {0, 1920, 0, 1080}},
        {"interlaced on ICH 5", 1, 1, 1920, 540, 0, 1, 5, 0, {}, {0, 1920, 0, 540}},
        {"crop", 1, 1, 1920, 1080, 0, 0, 0, 1, {100, 20, 10, 70}, {100, 1800, 10, 1000}},
        {"crop doubles interlace on any ICH",
         1,
         1,
         1920,
         540,
         0,
         1,
         6,
         1,
         {0, 0, 0, 0},
         {0, 1920, 0, 1080}},
        {"crop eats everything",
         1,
         1,
         1920,
         1080,
         0,
         0,
         0,
         1,
         {1920, 5, 1080, 5},
         {0, 1920, 0, 1080}},
    };
    for (const IwinCase& c : cases) {
        SCOPED_TRACE(c.name);
        c331_param p;
        p.PM_WIN_SHAPE[1][0] = c.shapeH;
        p.PM_WIN_SHAPE[1][1] = c.shapeV;
        // Window 1 takes port 3, so only port 3's entries matter.
        p.PM_INPUT[1] = 3;
        p.PI_ACT[3] = {0, c.hw, 0, c.vw};
        p.PI_DOUBLE_WIDTH[3] = c.dbl;
        p.PI_INTERLACE[3] = c.interlace;
        p.PM_MAIN_ICH[1] = c.mainIch;
        p.PM_INPUT_OFFSET_EN[1] = c.cropOn;
        for (int k = 0; k < 4; ++k) p.PM_INPUT_OFFSET[1][k] = c.off[k];
        _ImageWindowDef_st r = calc_iwin(p, 1);
        EXPECT_EQ(r.HST, c.expect.HST);
        EXPECT_EQ(r.HW, c.expect.HW);
        EXPECT_EQ(r.VST, c.expect.VST);
        EXPECT_EQ(r.VW, c.expect.VW);
    }
}

// In dot-by-dot the size comes from measured port sizes, summed across the ports a selection
// stitches, not from PI_ACT.
TEST(Iwin, DotByDotStitchesMeasuredPortSizes) {
    struct Case {
        int selection;
        int32_t w, h;
    } cases[] = {
        {0, 1000, 500},   // own port (1)
        {1, 1500, 300},   // IN12: W0 + W1, V0
        {2, 1000, 700},   // IN12V: W0, V0 + V1
        {3, 2000, 500},   // IN34
        {4, 1000, 1000},  // IN34V
        {5, 2500, 300},   // IN123
        {6, 3500, 300},   // IN1234
        {7, 1500, 800},   // IN1234Q: W0 + W1, V0 + V2
        {8, 1100, 600},   // VBO IN12: W4 + W5, V4
        {9, 500, 1200},   // VBO IN12V: W4, V4 + V5
        {42, 1000, 500},  // out of range → single input
    };
    const int32_t W[6] = {1000, 500, 1000, 1000, 500, 600};
    const int32_t V[6] = {300, 400, 500, 500, 600, 600};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        c331_param p;
        p.PM_WIN_SHAPE[0][0] = p.PM_WIN_SHAPE[0][1] = 1;
        p.PM_INPUT[0] = 3;
        for (int port = 0; port < 6; ++port) {
            p.PI_ACT[port] = {0, 1920, 0, 1080};
            p.PI_MEAS_HW[port] = W[port];
            p.PI_MEAS_VW[port] = V[port];
        }
        p.PI_MEAS_HW[3] = 1000;
        p.PI_MEAS_VW[3] = 500;
        // The out-of-range selection 42 falls back to port 3's single size.
        p.PM_WIN_DBD_MODE[0] = dbdCodeOfSelection(c.selection);
        _ImageWindowDef_st r = calc_iwin(p, 0);
        EXPECT_EQ(r.HST, 0);
        EXPECT_EQ(r.VST, 0);
        EXPECT_EQ(r.HW, c.w);
        EXPECT_EQ(r.VW, c.h);
    }
}

// A 2 × 1 shape over a 1920 × 1080 area is 3840 × 1080; margins left 100, right 200, top 10,
// bottom 20 give 3540 × 1050 at 100, 10.
TEST(Owin, MarginsAndDotByDotReconciliation) {
    c331_param p;
    p.PS_ACTHW = 1920;
    p.PS_ACTVW = 1080;
    p.PM_INPUT[0] = 0;
    p.PI_ACT[0] = {0, 1920, 0, 1080};
    p.PM_WIN_SHAPE[0][0] = 2;
    p.PM_WIN_SHAPE[0][1] = 1;
    int32_t m[4] = {100, 200, 10, 20};
    std::copy(m, m + 4, p.PM_WIN_OFFSET[0]);
    _ImageWindowDef_st iw = calc_iwin(p, 0);
    _ImageWindowDef_st ow = calc_owin2(p, 0, iw);
    EXPECT_EQ(ow.HST, 100);
    EXPECT_EQ(ow.HW, 3840 - 300);
    EXPECT_EQ(ow.VST, 10);
    EXPECT_EQ(ow.VW, 1050);

    // Margins larger than the area: the width stays at 0, never negative.
    p.PM_WIN_OFFSET[0][1] = 5000;
    p.PM_WIN_OFFSET[0][3] = 5000;
    ow = calc_owin2(p, 0, iw);
    EXPECT_EQ(ow.HW, 0);
    EXPECT_EQ(ow.VW, 0);

    // Dot by dot, 1920 × 1080 input into a 1280 × 720 area.
    struct Case {
        int clip;
        _ImageWindowDef_st iwin, owin;
    } cases[] = {{0, {0, 1280, 0, 720}, {0, 1280, 0, 720}},
                 {1, {0, 1280, 0, 720}, {0, 1280, 0, 720}}};
    for (const Case& c : cases) {
        c331_param d;
        d.PS_ACTHW = 640;
        d.PS_ACTVW = 360;
        d.PM_INPUT[0] = 0;
        d.PI_ACT[0] = {0, 1920, 0, 1080};
        d.PI_MEAS_HW[0] = 1920;
        d.PI_MEAS_VW[0] = 1080;
        d.PM_WIN_SHAPE[0][0] = 2;
        d.PM_WIN_SHAPE[0][1] = 2;
        d.PM_WIN_DBD_MODE[0] = DBD_SINGLE_INPUT;
        d.PM_WIN_DBD_CLIP[0] = c.clip;
        _ImageWindowDef_st i2 = calc_iwin(d, 0);
        _ImageWindowDef_st o2 = calc_owin2(d, 0, i2);
        EXPECT_EQ(i2.HW, c.iwin.HW) << c.clip;
        EXPECT_EQ(i2.VW, c.iwin.VW) << c.clip;
        EXPECT_EQ(o2.HW, c.owin.HW) << c.clip;
        EXPECT_EQ(o2.VW, c.owin.VW) << c.clip;
    }
    // A small dot-by-dot input without clip shrinks the area to the input.
    c331_param s;
    s.PS_ACTHW = 1920;
    s.PS_ACTVW = 1080;
    s.PM_INPUT[0] = 0;
    s.PI_ACT[0] = {0, 800, 0, 600};
    s.PI_MEAS_HW[0] = 800;
    s.PI_MEAS_VW[0] = 600;
    s.PM_WIN_SHAPE[0][0] = s.PM_WIN_SHAPE[0][1] = 1;
    s.PM_WIN_DBD_MODE[0] = DBD_SINGLE_INPUT;
    _ImageWindowDef_st i3 = calc_iwin(s, 0);
    _ImageWindowDef_st o3 = calc_owin2(s, 0, i3);
    EXPECT_EQ(o3.HW, 800);
    EXPECT_EQ(o3.VW, 600);
}

}  // namespace

namespace {

using namespace c331geo;

// Each port's part starts at the sum of the measured sizes before it and keeps its own measured
// height, so in selection 7 port 1 is 400 high though the combined height 800 is V0 + V2.
TEST(Stitching, EachPortSuppliesItsPartOfTheCombinedPicture) {
    const int32_t W[6] = {1000, 500, 1000, 1000, 500, 600};
    const int32_t V[6] = {300, 400, 500, 500, 600, 600};
    struct Part {
        int port;
        int32_t hst, hw, vst, vw;
        int flags;  // firstH | lastH << 1 | firstV << 2 | lastV << 3
    };
    struct Case {
        int selection;
        _ImageWindowDef_st iwin;
        std::vector<Part> parts;
    } cases[] = {
        {1, {0, 1500, 0, 300}, {{0, 0, 1000, 0, 300, 0b1101}, {1, 1000, 500, 0, 300, 0b1110}}},
        {2, {0, 1000, 0, 700}, {{0, 0, 1000, 0, 300, 0b0111}, {1, 0, 500, 300, 400, 0b1011}}},
        {7,
         {0, 1500, 0, 800},
         {{0, 0, 1000, 0, 300, 0b0101},
          {1, 1000, 500, 0, 400, 0b0110},
          {2, 0, 1000, 300, 500, 0b1001},
          {3, 1000, 500, 300, 500, 0b1010}}},
        // Clipped to a narrower input window: the second part keeps 200.
        {1, {0, 1200, 0, 300}, {{0, 0, 1000, 0, 300, 0b1101}, {1, 1000, 200, 0, 300, 0b1110}}},
        // Clipped before the second part starts: it supplies nothing.
        {1, {0, 900, 0, 300}, {{0, 0, 900, 0, 300, 0b1101}, {1, 1000, 0, 0, 0, 0b1110}}},
        {8, {0, 1100, 0, 600}, {{4, 0, 500, 0, 600, 0b1101}, {5, 500, 600, 0, 600, 0b1110}}},
        {0, {0, 1000, 0, 500}, {}},  // a single input is not stitched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        c331_param p;
        for (int port = 0; port < 6; ++port) {
            p.PI_MEAS_HW[port] = W[port];
            p.PI_MEAS_VW[port] = V[port];
        }
        p.PM_WIN_DBD_MODE[0] = dbdCodeOfSelection(c.selection);
        _ImageWindowDef2_St parts[4];
        int ports[4];
        // The return is the number of parts; a single input gives 0.
        ASSERT_EQ(calc_oact_stitching(p, 0, c.iwin, parts, ports),
                  static_cast<int>(c.parts.size()));
        for (size_t k = 0; k < c.parts.size(); ++k) {
            const Part& e = c.parts[k];
            EXPECT_EQ(ports[k], e.port) << k;
            EXPECT_EQ(parts[k].HST, e.hst) << k;
            EXPECT_EQ(parts[k].HW, e.hw) << k;
            EXPECT_EQ(parts[k].VST, e.vst) << k;
            EXPECT_EQ(parts[k].VW, e.vw) << k;
            EXPECT_EQ(
                parts[k].firstH | parts[k].lastH << 1 | parts[k].firstV << 2 | parts[k].lastV << 3,
                e.flags)
                << k;
        }
        EXPECT_EQ(check_stitching_win(p, 0), !c.parts.empty());
        if (!c.parts.empty()) {
            // check_stitching_win is expected to fail once the last stitched port measures width
            // 0.
            p.PI_MEAS_HW[c.parts.back().port] = 0;  // one stitched port loses its picture
            EXPECT_FALSE(check_stitching_win(p, 0));
        }
    }
}

}  // namespace
