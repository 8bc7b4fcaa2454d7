/*
 * Computes scaler window geometry from the parameter words alone, touching no hardware or shared
 * state. calc_iwin derives the input window from a port's active size and crop offsets, or from
 * the summed port sizes of a dot-by-dot code. calc_owin derives the output window from panel size
 * times window shape, minus the margins. calc_owin2 reconciles the two for dot-by-dot windows and
 * may lower the IWIN it is handed, so calc_scaling must be fed that IWIN afterwards. calc_oact
 * splits the output window over panel columns and rows, calc_oact_stitching places each stitched
 * port's part, and the ratio functions pick filter table numbers.
 */
#include "video/c331_geometry.h"

#include <algorithm>

namespace c331geo {
namespace {

bool validPort(int32_t port) { return port >= 0 && port < kC331Ports; }

// Reads the measured size without a range check; callers in this file pass a validated port or a
// fixed port taken from a dot-by-dot layout.
int32_t measuredW(const c331_param& p, int port) { return p.PI_MEAS_HW[port]; }
int32_t measuredV(const c331_param& p, int port) { return p.PI_MEAS_VW[port]; }

// Splits one axis of OWIN over `count` panels of size `unit`.
void splitAxis(int32_t start, int32_t size, int32_t unit, int count, int32_t* outStart,
               int32_t* outSize) {
    // For panel i, s is the window start relative to the panel's left edge and colEnd is the
    // panel's last pixel. Example: start 100, size 3000, unit 1920 and count 2 give panel 0 a
    // start of 100 and a size of 1820. Panel 1 gets start 0 and size 1180, together the full 3000.
    for (int i = 0; i < count; ++i) {
        int64_t s = int64_t{start} - int64_t{i} * unit;
        int64_t colEnd = int64_t{i} * unit + unit - 1;
        int64_t st = 0, sz = 0;
        // The window begins at or beyond the next panel, so this panel gets nothing.
        if (s >= unit) {
            st = sz = 0;
        } else if (s < 0) {
            st = 0;
            sz = int64_t{start} + size > colEnd ? unit : int64_t{start} + size - int64_t{i} * unit;
            if (sz < 0) sz = 0;
        } else {
            st = s;
            sz = int64_t{start} + size > colEnd ? unit - s : size;
        }
        outStart[i] = static_cast<int32_t>(st);
        outSize[i] = static_cast<int32_t>(sz);
    }
}

// Sets mode 2 with a zoom ratio when the axis grows and mode 1 with a shrink ratio when it
// shrinks. When the sizes match or either is not positive, it sets mode 0 with both ratios 0. The
// ratio is (smaller-1)/(larger-1) in units of 1/65536, rounded down, plus one. For example, in 2
// and out 3 give zoom 32769, and in 3840 and out 1920 give shrink 32760.
void axisMode(int32_t in, int32_t out, int32_t& mode, uint32_t& shrink, uint32_t& zoom) {
    mode = 0;
    shrink = zoom = 0;
    if (in > 0 && out > 0 && in < out) {
        mode = 2;
        zoom = static_cast<uint32_t>((int64_t{in - 1} * 65536) / (out - 1) + 1);
    } else if (in > 0 && out > 0 && in > out) {
        mode = 1;
        shrink = static_cast<uint32_t>((int64_t{out - 1} * 65536) / (in - 1) + 1);
    }
}

}  // namespace

const uint8_t kVLut4[10][24] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 15, 15, 15, 15, 15, 15, 16, 21, 16, 16, 16, 17, 18, 18, 17, 22},
    {0, 0, 0, 0, 0, 0, 0, 0, 13, 14, 14, 14, 15, 15, 16, 20, 16, 16, 16, 18, 19, 19, 19, 24},
    {0, 0, 0, 0, 0, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 20, 17, 17, 18, 19, 20, 21, 21, 24},
    {0, 0, 0, 0, 0, 0, 0, 0, 6, 8, 9, 11, 12, 14, 15, 19, 18, 19, 20, 21, 23, 23, 25, 26},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 5, 8, 10, 12, 15, 17, 19, 21, 22, 24, 27, 28, 29, 30},
    {0, 0, 0, 0, 0, 0, 0, 0, 253, 255, 0, 3, 6, 10, 13, 16, 20, 23, 26, 29, 32, 32, 34, 32},
    {0, 0, 0, 0, 0, 0, 0, 0, 248, 249, 252, 255, 1, 5, 10, 13, 20, 25, 29, 33, 38, 41, 42, 38},
    {0, 0, 0, 0, 0, 0, 0, 0, 246, 245, 246, 248, 252, 0, 5, 10, 18, 26, 33, 40, 45, 49, 51, 44},
    {0, 0, 0, 0, 0, 0, 0, 0, 247, 244, 242, 243, 245, 250, 0, 5, 15, 25, 35, 45, 54, 57, 58, 54},
    {0, 0, 0, 0, 0, 0, 0, 0, 252, 247, 243, 241, 241, 244, 249, 0, 9, 21, 35, 47, 57, 64, 66, 64},
};

const uint8_t kVZoomLut4[24] = {0,   0,   0,   0, 0, 0,  0,  0,  0,  255, 254, 253,
                                252, 252, 253, 0, 5, 13, 24, 35, 46, 56,  62,  64};

// The out-of-range flag is written whenever a pointer is given, so a caller can tell a real
// selection 0 from a fallback.
int32_t dbdCodeOfSelection(int selection, bool* outOfRange) {
    static const int32_t kCodes[10] = {
        DBD_SINGLE_INPUT, DBD_CMOS_IN12,   DBD_CMOS_IN12V,   DBD_CMOS_IN34, DBD_CMOS_IN34V,
        DBD_CMOS_IN123,   DBD_CMOS_IN1234, DBD_CMOS_IN1234Q, DBD_VBO_IN12,  DBD_VBO_IN12V};
    bool oor = selection < 0 || selection > 9;
    if (outOfRange) *outOfRange = oor;
    return oor ? DBD_SINGLE_INPUT : kCodes[selection];
}

// Sums the measured sizes of the ports a code combines. Side-by-side codes add widths and take the
// first port's height; V codes add heights and take the first port's width. IN1234Q adds ports 0
// and 1 across and ports 0 and 2 down. On false, width and height are left as they were.
bool dbdInputSize(const c331_param& p, int w, int32_t& width, int32_t& height) {
    auto W = [&](int port) { return measuredW(p, port); };
    auto V = [&](int port) { return measuredV(p, port); };
    switch (p.PM_WIN_DBD_MODE[w]) {
        case DBD_SINGLE_INPUT: {
            int port = p.PM_INPUT[w];
            if (!validPort(port)) return false;
            width = W(port);
            height = V(port);
            // An interlaced source counts double height only when the window's main input channel
            // is 0..3, the same rule calc_iwin's unclamped path uses.
            if (p.PI_INTERLACE[port] && p.PM_MAIN_ICH[w] >= 0 && p.PM_MAIN_ICH[w] < 4) height *= 2;
            return true;
        }
        case DBD_CMOS_IN12:
            width = W(0) + W(1);
            height = V(0);
            return true;
        case DBD_CMOS_IN12V:
            width = W(0);
            height = V(0) + V(1);
            return true;
        case DBD_CMOS_IN34:
            width = W(2) + W(3);
            height = V(2);
            return true;
        case DBD_CMOS_IN34V:
            width = W(2);
            height = V(2) + V(3);
            return true;
        case DBD_CMOS_IN123:
            width = W(0) + W(1) + W(2);
            height = V(0);
            return true;
        case DBD_CMOS_IN1234:
            width = W(0) + W(1) + W(2) + W(3);
            height = V(0);
            return true;
        case DBD_CMOS_IN1234Q:
            width = W(0) + W(1);
            height = V(0) + V(2);
            return true;
        case DBD_VBO_IN12:
            width = W(4) + W(5);
            height = V(4);
            return true;
        case DBD_VBO_IN12V:
            width = W(4);
            height = V(4) + V(5);
            return true;
        default:
            return false;
    }
}

_ImageWindowDef_st calc_iwin(const c331_param& p, int w, bool clamp) {
    _ImageWindowDef_st r;
    // Returns a default-constructed window when the index is out of range, either shape count is
    // 0, the input port is invalid or its active size is 0.
    if (w < 0 || w >= kC331Windows) return r;
    int port = p.PM_INPUT[w];
    if (p.PM_WIN_SHAPE[w][0] == 0 || p.PM_WIN_SHAPE[w][1] == 0 || !validPort(port)) return r;
    const PortActive& act = p.PI_ACT[port];
    if (act.hw == 0 || act.vw == 0) return r;
    // Dot-by-dot windows take the combined measured size and ignore crop offsets; for a code
    // dbdInputSize rejects, the default window is returned.
    if (p.PM_WIN_DBD_MODE[w] != DBD_DISABLE) {
        int32_t width = 0, height = 0;
        if (dbdInputSize(p, w, width, height)) {
            r.HW = width;
            r.VW = height;
        }
        return r;
    }
    // A double-width port counts twice its active width.
    int32_t H = p.PI_DOUBLE_WIDTH[port] == 1 ? 2 * act.hw : act.hw;
    int32_t V = act.vw;
    bool mainBelow4 = p.PM_MAIN_ICH[w] >= 0 && p.PM_MAIN_ICH[w] < 4;
    // Without offsets, or when not clamping, the offsets are subtracted exactly as given, with no
    // range checks.
    if (!p.PM_INPUT_OFFSET_EN[w] || !clamp) {
        if (p.PI_INTERLACE[port] && mainBelow4) V *= 2;
        r.HW = H;
        r.VW = V;
        if (p.PM_INPUT_OFFSET_EN[w]) {
            r.HST = p.PM_INPUT_OFFSET[w][0];
            r.HW = H - p.PM_INPUT_OFFSET[w][0] - p.PM_INPUT_OFFSET[w][1];
            r.VST = p.PM_INPUT_OFFSET[w][2];
            r.VW = V - p.PM_INPUT_OFFSET[w][2] - p.PM_INPUT_OFFSET[w][3];
        }
        return r;
    }
    // The clamping path doubles interlaced height for any main input channel, unlike the path
    // above.
    if (p.PI_INTERLACE[port]) V *= 2;
    const int32_t* off = p.PM_INPUT_OFFSET[w];
    int64_t hw = int64_t{H} - off[0] - off[1];
    int64_t vw = int64_t{V} - off[2] - off[3];
    // Start and width are checked separately: a start outside 0..H-1 falls back to 0, and a width
    // below 1 falls back to the whole active width. Example: H 1920 with offsets 100 and 20 gives
    // HST 100 and HW 1800. A left offset of 2000 gives HST 0 and, since the width comes out as
    // -100, HW 1920.
    r.HST = off[0] >= H || off[0] < 0 ? 0 : off[0];
    r.HW = hw < 1 ? H : static_cast<int32_t>(hw);
    r.VST = off[2] >= V || off[2] < 0 ? 0 : off[2];
    r.VW = vw < 1 ? V : static_cast<int32_t>(vw);
    return r;
}

// Dot-by-dot windows place the unscaled input size at the left and top margins. Other windows take
// panel size times shape count, minus both margins. For example, panel width 1920, two columns and
// margins 10 and 30 give HW 3800 at HST 10. The width may be negative here; only calc_owin2 floors
// it at 0.
_ImageWindowDef_st calc_owin(const c331_param& p, int w) {
    _ImageWindowDef_st r;
    if (w < 0 || w >= kC331Windows) return r;
    const int32_t* m = p.PM_WIN_OFFSET[w];
    if (p.PM_WIN_DBD_MODE[w] != DBD_DISABLE) {
        _ImageWindowDef_st iwin = calc_iwin(p, w);
        r = {m[0], iwin.HW, m[2], iwin.VW};
        return r;
    }
    int64_t hw = 0, vw = 0;
    if (p.PM_WIN_SHAPE[w][0] > 0) hw = int64_t{p.PS_ACTHW} * p.PM_WIN_SHAPE[w][0];
    if (p.PM_WIN_SHAPE[w][1] > 0) vw = int64_t{p.PS_ACTVW} * p.PM_WIN_SHAPE[w][1];
    hw = hw - m[0] - m[1];
    vw = vw - m[2] - m[3];
    r.HST = m[0];
    r.VST = m[2];
    r.HW = static_cast<int32_t>(std::clamp<int64_t>(hw, INT32_MIN, INT32_MAX));
    r.VW = static_cast<int32_t>(std::clamp<int64_t>(vw, INT32_MIN, INT32_MAX));
    return r;
}

_ImageWindowDef_st calc_owin2(const c331_param& p, int w, _ImageWindowDef_st& iwin) {
    _ImageWindowDef_st o = calc_owin(p, w);
    if (w < 0 || w >= kC331Windows) return o;
    // Replaces the input-sized area from calc_owin with the area the layout gives the window,
    // floored at 0.
    if (p.PM_WIN_DBD_MODE[w] != DBD_DISABLE) {
        // Dot by dot keeps the area the layout gave the window and fits the
        // input to it (clip) or shrinks the area to the input.
        _ImageWindowDef_st area = o;
        int64_t hw = 0, vw = 0;
        if (p.PM_WIN_SHAPE[w][0] > 0) hw = int64_t{p.PS_ACTHW} * p.PM_WIN_SHAPE[w][0];
        if (p.PM_WIN_SHAPE[w][1] > 0) vw = int64_t{p.PS_ACTVW} * p.PM_WIN_SHAPE[w][1];
        area.HW = static_cast<int32_t>(
            std::clamp<int64_t>(hw - p.PM_WIN_OFFSET[w][0] - p.PM_WIN_OFFSET[w][1], 0, INT32_MAX));
        area.VW = static_cast<int32_t>(
            std::clamp<int64_t>(vw - p.PM_WIN_OFFSET[w][2] - p.PM_WIN_OFFSET[w][3], 0, INT32_MAX));
        o.HW = area.HW;
        o.VW = area.VW;
        // Example with area 3800x2100 and input 1920x1080: clipping keeps OWIN at 3800x2100 and
        // IWIN at 1920x1080, while without clipping both become 1920x1080. An input larger than
        // the area is cut to the area either way.
        if (p.PM_WIN_DBD_CLIP[w]) {
            iwin.HW = std::min(iwin.HW, o.HW);
            iwin.VW = std::min(iwin.VW, o.VW);
            // An empty or negative input size is copied into OWIN, so the window ends up empty on
            // that axis.
            if (iwin.HW < 1) o.HW = iwin.HW;
            if (iwin.VW < 1) o.VW = iwin.VW;
        } else {
            int32_t hw2 = std::min(iwin.HW, o.HW), vw2 = std::min(iwin.VW, o.VW);
            iwin.HW = o.HW = hw2;
            iwin.VW = o.VW = vw2;
        }
        return o;
    }
    // Margins larger than the shaped area give a negative size, which is floored at 0 here.
    if (o.HW < 0) o.HW = 0;
    if (o.VW < 0) o.VW = 0;
    return o;
}

// Every entry is zeroed first, so entries past the window's column or row count stay zero; the
// shape counts are clamped to 0..kC331Channels. The first and last non-empty column get firstH and
// lastH, and rows likewise get firstV and lastV. A single covered column gets both flags, and no
// column covered means no flag is set.
void calc_oact(const c331_param& p, const _ImageWindowDef_st& owin,
               _ImageWindowDef2_St out[kC331Channels], int w) {
    for (int i = 0; i < kC331Channels; ++i) out[i] = _ImageWindowDef2_St{};
    if (w < 0 || w >= kC331Windows) return;
    int cols = std::clamp(p.PM_WIN_SHAPE[w][0], 0, kC331Channels);
    int rows = std::clamp(p.PM_WIN_SHAPE[w][1], 0, kC331Channels);
    int32_t hst[kC331Channels] = {}, hw[kC331Channels] = {}, vst[kC331Channels] = {},
            vw[kC331Channels] = {};
    splitAxis(owin.HST, owin.HW, p.PS_ACTHW, cols, hst, hw);
    splitAxis(owin.VST, owin.VW, p.PS_ACTVW, rows, vst, vw);
    for (int i = 0; i < kC331Channels; ++i) {
        out[i].HST = hst[i];
        out[i].HW = hw[i];
        out[i].VST = vst[i];
        out[i].VW = vw[i];
    }
    for (int i = 0; i < cols; ++i)
        if (out[i].HW) {
            out[i].firstH = 1;
            break;
        }
    for (int i = cols - 1; i >= 0; --i)
        if (out[i].HW) {
            out[i].lastH = 1;
            break;
        }
    for (int i = 0; i < rows; ++i)
        if (out[i].VW) {
            out[i].firstV = 1;
            break;
        }
    for (int i = rows - 1; i >= 0; --i)
        if (out[i].VW) {
            out[i].lastV = 1;
            break;
        }
}

// Each axis is handled on its own, so a window may zoom horizontally while shrinking vertically.
void calc_scaling(const _ImageWindowDef_st& iwin, const _ImageWindowDef_st& owin, _ScalingSt& s) {
    axisMode(iwin.HW, owin.HW, s.hmode, s.hshrink, s.hzoom);
    axisMode(iwin.VW, owin.VW, s.vmode, s.vshrink, s.vzoom);
}

int calc_oact_stitching(const c331_param& p, int w, const _ImageWindowDef_st& iwin,
                        _ImageWindowDef2_St parts[4], int ports[4]) {
    // Looks up the window's code in a fixed table of stitch layouts. Any code not in it,
    // single-input and disabled included, returns 0 with all parts zeroed.
    for (int k = 0; k < 4; ++k) parts[k] = _ImageWindowDef2_St{};
    if (w < 0 || w >= kC331Windows) return 0;
    // Cells of each stitch in the combined picture: (port, column, row).
    struct Cell {
        int port, col, row;
    };
    struct Stitch {
        int32_t code;
        int count;
        Cell cells[4];
    };
    static const Stitch kStitches[] = {
        {DBD_CMOS_IN12, 2, {{0, 0, 0}, {1, 1, 0}}},
        {DBD_CMOS_IN12V, 2, {{0, 0, 0}, {1, 0, 1}}},
        {DBD_CMOS_IN34, 2, {{2, 0, 0}, {3, 1, 0}}},
        {DBD_CMOS_IN34V, 2, {{2, 0, 0}, {3, 0, 1}}},
        {DBD_CMOS_IN123, 3, {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}},
        {DBD_CMOS_IN1234, 4, {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}}},
        {DBD_CMOS_IN1234Q, 4, {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 1}}},
        {DBD_VBO_IN12, 2, {{4, 0, 0}, {5, 1, 0}}},
        {DBD_VBO_IN12V, 2, {{4, 0, 0}, {5, 0, 1}}},
    };
    const Stitch* stitch = nullptr;
    for (const Stitch& st : kStitches)
        if (st.code == p.PM_WIN_DBD_MODE[w]) stitch = &st;
    if (!stitch) return 0;
    const Cell* cells = stitch->cells;
    const int n = stitch->count;
    // The largest column and row decide which parts get the last flags.
    int maxCol = 0, maxRow = 0;
    for (int k = 0; k < n; ++k) {
        maxCol = std::max(maxCol, cells[k].col);
        maxRow = std::max(maxRow, cells[k].row);
    }
    // The clip limits are the IWIN ends; a negative IWIN width counts as 0.
    const int64_t clipH = int64_t{iwin.HST} + std::max(iwin.HW, 0);
    const int64_t clipV = int64_t{iwin.VST} + std::max(iwin.VW, 0);
    for (int k = 0; k < n; ++k) {
        const Cell& c = cells[k];
        // A part starts after the parts to its left (above), which in every
        // stitch are the first row's (first column's) ports.
        int64_t x = 0, y = 0;
        // Example for IN1234Q with four 1920x1080 ports: port 3, at column 1 and row 1, starts at
        // x 1920 (port 0's width) and y 1080 (port 0's height). With an IWIN starting at 0 with
        // width 3000, its part is HST 1920, HW 1080.
        for (int j = 0; j < n; ++j) {
            const Cell& o = cells[j];
            if (o.row == 0 && o.col < c.col) x += std::max(measuredW(p, o.port), 0);
            if (o.col == 0 && o.row < c.row) y += std::max(measuredV(p, o.port), 0);
        }
        int64_t wpx = std::max(measuredW(p, c.port), 0), hpx = std::max(measuredV(p, c.port), 0);
        int64_t x2 = std::min(x + wpx, clipH), y2 = std::min(y + hpx, clipV);
        int64_t x1 = std::max<int64_t>(x, iwin.HST), y1 = std::max<int64_t>(y, iwin.VST);
        _ImageWindowDef2_St& part = parts[k];
        part.HST = static_cast<int32_t>(std::min<int64_t>(x1, INT32_MAX));
        part.HW = static_cast<int32_t>(std::clamp<int64_t>(x2 - x1, 0, INT32_MAX));
        part.VST = static_cast<int32_t>(std::min<int64_t>(y1, INT32_MAX));
        part.VW = static_cast<int32_t>(std::clamp<int64_t>(y2 - y1, 0, INT32_MAX));
        // A part that is empty in one direction is zeroed in both.
        if (part.HW == 0 || part.VW == 0) part.HW = part.VW = 0;
        // Unlike in calc_oact, the edge flags come from the cell's place in the layout, not from
        // which parts are non-empty.
        part.firstH = c.col == 0;
        part.lastH = c.col == maxCol;
        part.firstV = c.row == 0;
        part.lastV = c.row == maxRow;
        ports[k] = c.port;
    }
    return n;
}

// Passes an IWIN covering everything so no part is clipped, then requires every stitched port to
// report a positive measured width and height. A window that is not stitched gives false.
bool check_stitching_win(const c331_param& p, int w) {
    _ImageWindowDef2_St parts[4];
    int ports[4];
    _ImageWindowDef_st all{0, INT32_MAX, 0, INT32_MAX};
    int n = calc_oact_stitching(p, w, all, parts, ports);
    for (int k = 0; k < n; ++k)
        if (measuredW(p, ports[k]) <= 0 || measuredV(p, ports[k]) <= 0) return false;
    return n > 0;
}

// Returns the table of the first ladder step whose bound the ratio is below; a ratio of 0 or of
// 65001 and above gives 44. For example, a shrink ratio of 32760 (3840 to 1920) is below 32769 and
// gives 4.
int shrinkTable(uint32_t r) {
    if (r < 1) return 44;
    static const struct {
        uint32_t below;
        int table;
    } kLadder[] = {{13108, 1},  {26215, 2},  {32769, 4},  {39322, 6},  {45876, 8}, {49153, 12},
                   {52429, 17}, {55706, 22}, {58983, 27}, {62260, 32}, {65001, 38}};
    for (const auto& step : kLadder)
        if (r < step.below) return step.table;
    return 44;
}

// Uses the ladder bounds of shrinkTable except 49153 and 55706, returning 1..9; the test r > 39321
// is the same bound as 39322 there. For example, a ratio of 32760 gives 3.
int vshrink4Row(uint32_t r) {
    if (r >= 62260) return 9;
    if (r >= 58983) return 8;
    if (r >= 52429) return 7;
    if (r >= 45876) return 6;
    if (r > 39321) return 5;
    if (r >= 32769) return 4;
    if (r >= 26215) return 3;
    if (r >= 13108) return 2;
    return 1;
}

}  // namespace c331geo
