/*
 * Places windows of a canvas onto a grid of output channels of U × V pixels each, for one of 19
 * arrangements, and derives the chip's PM_ words from the result. arrangement() gives each
 * channel's grid cell, from the stored tables for arrangements 0..4 and in row-major order for the
 * rest. kelApi_MultiWinChAlloc finds the cells each window spans; kelApi_MultiWinChInit then moves
 * channels shared with earlier windows onto idle ones, sets layers, margins and crop offsets, and
 * records each channel's window and area. Messages gather in L.messages and also go to debugPrint.
 */
#include "video/c331_alloc.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "core/global.h"

namespace c331alloc {
namespace {

void say(std::vector<std::string>* messages, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Text longer than 255 characters is cut off; it is always printed, and kept only when messages is
// non-null.
void say(std::vector<std::string>* messages, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (messages) messages->push_back(text);
    debugPrint("%s", text);
}

// Stored channel rectangles (HST, VST, HW, VW), one byte per coordinate.
constexpr uint8_t kU = 0x80, kV = 0x20;
constexpr uint8_t k4ChTable[3][4][4] = {
    {{0, 0, kU | 1, kV | 1},
     {kU | 1, 0, kU | 1, kV | 1},
     {kU | 2, 0, kU | 1, kV | 1},
     {kU | 3, 0, kU | 1, kV | 1}},
    {{0, 0, kU | 1, kV | 1},
     {0, kV | 1, kU | 1, kV | 1},
     {0, kV | 2, kU | 1, kV | 1},
     {0, kV | 3, kU | 1, kV | 1}},
    {{0, 0, kU | 1, kV | 1},
     {kU | 1, 0, kU | 1, kV | 1},
     {0, kV | 1, kU | 1, kV | 1},
     {kU | 1, kV | 1, kU | 1, kV | 1}},
};
constexpr uint8_t k8ChTable[2][8][4] = {
    {{0, 0, kU | 1, kV | 1},
     {kU | 1, 0, kU | 1, kV | 1},
     {kU | 2, 0, kU | 1, kV | 1},
     {kU | 3, 0, kU | 1, kV | 1},
     {kU | 4, 0, kU | 1, kV | 1},
     {kU | 5, 0, kU | 1, kV | 1},
     {kU | 6, 0, kU | 1, kV | 1},
     {kU | 7, 0, kU | 1, kV | 1}},
    {{0, 0, kU | 1, kV | 1},
     {kU | 1, 0, kU | 1, kV | 1},
     {kU | 2, 0, kU | 1, kV | 1},
     {kU | 3, 0, kU | 1, kV | 1},
     {0, kV | 1, kU | 1, kV | 1},
     {kU | 1, kV | 1, kU | 1, kV | 1},
     {kU | 2, kV | 1, kU | 1, kV | 1},
     {kU | 3, kV | 1, kU | 1, kV | 1}},
};

// Channel grids of the arrangements without stored tables (columns, rows).
struct Grid {
    int cols, rows;
};
constexpr Grid kGrids[19] = {
    {8, 1}, {4, 2}, {4, 1}, {1, 4}, {2, 2},  // stored tables
    {2, 1}, {4, 1}, {2, 2}, {1, 2},          // 2K4 double-size and 8K
    {2, 2}, {4, 1}, {1, 4},                  // 4K channels
    {4, 1}, {2, 2}, {1, 4}, {2, 1},          // nK8
    {4, 1}, {2, 2}, {1, 4},                  // nK4
};

int gridIndex(const Arrangement& a, int col, int row) {
    for (int c = 0; c < a.count; ++c)
        if (a.col[c] == col && a.row[c] == row) return c;
    return -1;
}

}  // namespace

// Bit 7 wins over bits 6..5 and only the low four bits count: 0x82 with U = 100 gives 200, 0x21
// with V = 50 gives 50, and a byte with bits 7..5 clear gives 0.
int32_t decodeCoord(uint8_t byte, int32_t U, int32_t V) {
    if (byte & 0x80) return (byte & 0x0F) * U;
    if (byte & 0x60) return (byte & 0x0F) * V;
    return 0;
}

const char* arrangementName(int arrang) {
    static const char* kNames[19] = {
        "ARRANG2K",      "ARRANG2K",         "ARRANG2K4",        "ARRANG2K4",     "ARRANG2K4",
        "ARRANG2K4_2x1", "ARRANG2K4_4x1_8K", "ARRANG2K4_2x2_8K", "ARRANG2K4_1x2", "ARRANG4K_2x2",
        "ARRANG4K_4x1",  "ARRANG4K_1x4",     "ARRANGnK8",        "ARRANGnK8",     "ARRANGnK8",
        "ARRANGnK8",     "ARRANGnK4",        "ARRANGnK4",        "ARRANGnK4"};
    return arrang >= 0 && arrang < 19 ? kNames[arrang] : "ARRANG?";
}

// Clears `a` first, so an arrangement outside 0..18 leaves count 0 and returns false. testH is
// false only for 8 and testV only for 5, a single-column and a single-row grid whose untested axis
// is then one channel wide.
bool arrangement(int arrang, Arrangement& a) {
    a = Arrangement{};
    if (arrang < 0 || arrang > 18) return false;
    a.cols = kGrids[arrang].cols;
    a.rows = kGrids[arrang].rows;
    if (arrang <= 4) {
        // Decode the stored tables with unit sizes 1 × 1 to get grid cells.
        a.count = arrang < 2 ? 8 : 4;
        for (int c = 0; c < a.count; ++c) {
            const uint8_t* r = arrang < 2 ? k8ChTable[arrang][c] : k4ChTable[arrang - 2][c];
            a.col[c] = decodeCoord(r[0], 1, 1);
            a.row[c] = decodeCoord(r[1], 1, 1);
        }
    } else {
        // Row-major: in a 4 × 2 grid channel 5 sits at column 1, row 1.
        a.count = a.cols * a.rows;
        for (int c = 0; c < a.count; ++c) {
            a.col[c] = c % a.cols;
            a.row[c] = c / a.cols;
        }
    }
    a.testH = arrang != 8;
    a.testV = arrang != 5;
    return true;
}

bool channelRect(const c331_layout& L, int ch, ST_RECT& out) {
    Arrangement a;
    if (!arrangement(L.arrang, a) || ch < 0 || ch >= a.count) return false;
    out = {a.col[ch] * L.U, a.row[ch] * L.V, L.U, L.V};
    return true;
}

// Margin k of a window inside its span of channels: 0 left, 1 right, 2 top, 3 bottom; 0 for a
// non-positive unit. With U = 1920, x = 2000, w = 1000 and totalh 1, left is 80 and right is 1920
// − 1080 = 840.
int32_t kelApi_OchGetWinOffset1(const c331_layout& L, const ST_WIN_INFO& r, int k,
                                std::vector<std::string>* messages) {
    if (L.U <= 0 || L.V <= 0) return 0;
    switch (k) {
        case 0:
            return r.x % L.U;
        case 1:
            return L.U * r.totalh - (r.w + r.x % L.U);
        case 2:
            return r.y % L.V;
        case 3:
            return L.V * r.totalv - (r.h + r.y % L.V);
        default:
            say(messages, "\t not found type:%d\r\n", k);
            return 0;
    }
}

// Margins of a crop inside the input frame of `port`, in the order of the window margins. Ports
// above 3 with fewer than 4 lanes count twice the measured width. Sums run in 64 bits; a negative
// margin, as from a crop reaching past the frame, is logged and gives 0, and large ones stop at
// INT32_MAX.
int32_t kelApi_CropGetOffset(const c331_param& p, int port, const ST_RECT& crop, int k,
                             std::vector<std::string>* messages) {
    if (port < 0 || port >= kC331Ports) return 0;
    int64_t HW = p.PI_ACT[port].hw, VW = p.PI_ACT[port].vw;
    if (port > 3 && p.PI_LANE[port] < 4) HW *= 2;
    if (HW == 0 || VW == 0) {
        say(messages, "\t no signal, return 0\n");
        return 0;
    }
    int64_t v = 0;
    switch (k) {
        case 0:
            v = crop.x;
            break;
        case 1:
            v = HW - (int64_t{crop.x} + crop.w);
            break;
        case 2:
            v = crop.y;
            break;
        case 3:
            v = VW - (int64_t{crop.y} + crop.h);
            break;
        default:
            return 0;
    }
    if (v < 0) {
        say(messages, "[kelApi_CropGetOffset] offset:%lld < 0, reset to zeruo\n",
            static_cast<long long>(v));
        return 0;
    }
    return static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX));
}

// Returns the whole canvas alone when count is 1 or the arrangement or unit is unusable; otherwise
// out[0] onward hold the unit cells, in channel order, that start inside the canvas, clipped to
// it. Arrangement 14 (1 × 4) with U = 1920, V = 540 on a 1920 × 1080 canvas gives two cells and
// returns 2.
int kelApi_MultiWinInit(const c331_layout& L, int count, ST_RECT out[10]) {
    count = std::clamp(count, 1, 10);
    out[0] = {0, 0, L.canvasW, L.canvasH};
    if (count == 1) return 1;
    // Unit windows on the channels the canvas covers, in channel order.
    Arrangement a;
    if (!arrangement(L.arrang, a) || L.U <= 0 || L.V <= 0) return 1;
    int n = 0;
    for (int c = 0; c < a.count && n < count; ++c) {
        int32_t x = a.col[c] * L.U, y = a.row[c] * L.V;
        if (x >= L.canvasW || y >= L.canvasH) continue;
        out[n++] = {x, y, std::min(L.U, L.canvasW - x), std::min(L.V, L.canvasH - y)};
    }
    return std::max(n, 1);
}

// Resets every window's lists to 255 and spans to 0, then spans the windows in order; the first
// window that fails stops the loop, leaving it and all later windows with empty spans and a
// message in L.messages.
void kelApi_MultiWinChAlloc(c331_layout& L) {
    L.messages.clear();
    for (auto& w : L.win) {
        std::fill(std::begin(w.ochLst), std::end(w.ochLst), 255);
        std::fill(std::begin(w.ochPosLst), std::end(w.ochPosLst), 255);
        w.totalh = w.totalv = 0;
    }
    Arrangement a;
    if (!arrangement(L.arrang, a) || L.U <= 0 || L.V <= 0) return;
    int count = std::clamp(L.winCount, 0, kC331Windows);
    for (int i = 0; i < count; ++i) {
        ST_WIN_INFO& w = L.win[i];
        int64_t x1 = w.x, y1 = w.y, x2 = int64_t{w.x} + w.w, y2 = int64_t{w.y} + w.h;
        if (w.w == 0 || w.h == 0) {
            say(&L.messages, "win%d alloc och FAIL\n", i);
            return;
        }
        // Start cell holds the corner; the end cell's test includes the
        // right and bottom edges.
        int64_t c1 = a.testH ? x1 / L.U : 0, r1 = a.testV ? y1 / L.V : 0;
        int64_t c2 = a.testH ? (x2 - 1) / L.U : 0, r2 = a.testV ? (y2 - 1) / L.V : 0;
        // With U = 960, x = 900 and w = 200 the last pixel 1099 gives c1 = 0, c2 = 1, th = 2; x =
        // 960 with w = 960 stays in cell 1 and gives th = 1.
        int64_t th = c2 - c1 + 1, tv = r2 - r1 + 1;
        bool fail = false;
        if (th > 8) {
            say(&L.messages, "totalh:%lld > 8\n", static_cast<long long>(th));
            fail = true;
        }
        if (tv > 8) {
            say(&L.messages, "totalv:%lld > 8\n", static_cast<long long>(tv));
            fail = true;
        }
        // At most 8 channels per window: 4 × 2 passes, 3 × 3 fails.
        if (!fail && th * tv > 8) {
            say(&L.messages, "totalh(%lld)*totalv(%lld)=%lld > 8\n", static_cast<long long>(th),
                static_cast<long long>(tv), static_cast<long long>(th * tv));
            fail = true;
        }
        // A span reaching past the arrangement's grid has no channels; on the
        // axis an arrangement does not test there is one channel, and the
        // window must lie inside it.
        if (!fail && (c2 >= a.cols || r2 >= a.rows)) fail = true;
        if (!a.testH && x2 > L.U) fail = true;
        if (!a.testV && y2 > L.V) fail = true;
        if (fail) {
            say(&L.messages, "win%d alloc och FAIL\n", i);
            return;
        }
        w.totalh = static_cast<uint8_t>(th);
        w.totalv = static_cast<uint8_t>(tv);
        int k = 0;
        for (int64_t r = r1; r <= r2; ++r)
            for (int64_t c = c1; c <= c2; ++c) {
                // Entries are row-major over the span, k = (r − r1) × th + (c − c1), and 255 marks
                // a cell without a channel. ochPosLst keeps these grid channels after the overlay
                // step replaces entries of ochLst.
                int ch = gridIndex(a, static_cast<int>(c), static_cast<int>(r));
                w.ochLst[k] = w.ochPosLst[k] = static_cast<uint8_t>(ch < 0 ? 255 : ch);
                ++k;
            }
    }
}

// Counts how many windows list each grid position in ochPosLst; for positions listed by two or
// more, the channel actually used (ochLst) gets 9 plus its window's PM_OVERLAY_PRI, every other
// channel its number plus one. It reads the layers, so c331_SetWinPriority1 calls it again after
// setting them.
void update_overlay_info(const c331_layout& L, c331_param& p) {
    for (int c = 0; c < kC331Channels; ++c) p.PM_OVERLAY[c] = c + 1;
    int count = std::clamp(L.winCount, 0, kC331Windows);
    int cover[kC331Channels] = {};
    for (int w = 0; w < count; ++w)
        for (int k = 0; k < L.win[w].totalh * L.win[w].totalv && k < kC331Channels; ++k)
            if (L.win[w].ochPosLst[k] < kC331Channels) ++cover[L.win[w].ochPosLst[k]];
    // Where windows share a canvas position, each channel takes its window's
    // layer so that the higher layer is drawn on top.
    for (int w = 0; w < count; ++w)
        for (int k = 0; k < L.win[w].totalh * L.win[w].totalv && k < kC331Channels; ++k) {
            int pos = L.win[w].ochPosLst[k], och = L.win[w].ochLst[k];
            if (pos < kC331Channels && och < kC331Channels && cover[pos] >= 2)
                p.PM_OVERLAY[och] = 9 + p.PM_OVERLAY_PRI[w];
        }
}

// ochOwner records the first window listing each channel. Each channel of a later window that an
// earlier window also lists moves to the lowest channel no window uses yet and is marked in
// overlayFlag: with channels 0..3 in use and windows 0 and 1 both on channel 2, window 1 gets
// channel 4.
void kelApi_MultiWinChOverlay(c331_layout& L, c331_param& p) {
    bool occupied[kC331Channels] = {};
    for (int c = 0; c < kC331Channels; ++c) {
        p.PM_OVERLAY[c] = c + 1;
        L.ochOwner[c] = -1;
        L.overlayFlag[c] = 0;
    }
    int count = std::clamp(L.winCount, 0, kC331Windows);
    if (count == 0) return;
    for (int w = 0; w < count; ++w)
        for (int k = 0; k < L.win[w].totalh * L.win[w].totalv && k < kC331Channels; ++k)
            if (L.win[w].ochLst[k] < kC331Channels) {
                occupied[L.win[w].ochLst[k]] = true;
                if (L.ochOwner[L.win[w].ochLst[k]] < 0)
                    L.ochOwner[L.win[w].ochLst[k]] = static_cast<int8_t>(w);
            }
    if (count == 1) return;
    for (int w = 1; w < count; ++w) {
        ST_WIN_INFO& win = L.win[w];
        for (int k = 0; k < win.totalh * win.totalv && k < kC331Channels; ++k) {
            int och = win.ochLst[k];
            bool shared = false;
            for (int e = 0; e < w && !shared; ++e)
                for (int j = 0; j < L.win[e].totalh * L.win[e].totalv && j < kC331Channels; ++j)
                    if (L.win[e].ochLst[j] == och) shared = true;
            if (!shared) continue;
            int idle = -1;
            for (int c = 0; c < kC331Channels; ++c)
                if (!occupied[c]) {
                    idle = c;
                    break;
                }
            if (idle < 0) {
                say(&L.messages, "\t not found idle CH, !!!!!why!!!!!\r");
                continue;
            }
            win.ochLst[k] = static_cast<uint8_t>(idle);
            occupied[idle] = true;
            L.overlayFlag[idle] = 1;
            L.ochOwner[idle] = static_cast<int8_t>(w);
        }
    }
    update_overlay_info(L, p);
}

// Priority 0 gives layer 5, priority 5 or above gives layer 0; slots at or past winCount get 0.
void c331_SetWinPriority1(c331_layout& L, c331_param& p) {
    for (int w = 0; w < kC331Windows; ++w)
        p.PM_OVERLAY_PRI[w] = w < L.winCount ? 5 - std::min<int>(L.win[w].priority, 5) : 0;
    update_overlay_info(L, p);
}

// The overlay moves come first because layers need the final channels, and the margins and area
// numbers below read the moved ochLst. A window with an empty span keeps input 6 and zero shape
// and margins.
uint32_t kelApi_MultiWinChInit(c331_layout& L, c331_param& p, CropLookup crop, void* context) {
    kelApi_MultiWinChOverlay(L, p);
    c331_SetWinPriority1(L, p);
    for (int w = 0; w < kC331Windows; ++w) {
        p.PM_INPUT[w] = 6;
        for (int k = 0; k < 4; ++k) p.PM_INPUT_OFFSET[w][k] = 0;
        p.PM_WIN_SHAPE[w][0] = p.PM_WIN_SHAPE[w][1] = 0;
        for (int k = 0; k < 4; ++k) p.PM_WIN_OFFSET[w][k] = 0;
    }
    int count = std::clamp(L.winCount, 0, kC331Windows);
    for (int w = 0; w < count; ++w) {
        const ST_WIN_INFO& r = L.win[w];
        if (r.totalh == 0 || r.totalv == 0) continue;
        p.PM_WIN_SHAPE[w][0] = r.totalh;
        p.PM_WIN_SHAPE[w][1] = r.totalv;
        p.PM_INPUT[w] = kelApi_inputCvtC331(r.source);
        for (int k = 0; k < 4; ++k) p.PM_WIN_OFFSET[w][k] = kelApi_OchGetWinOffset1(L, r, k);
        ST_RECT rect;
        if (p.PM_INPUT_OFFSET_EN[w] && crop && crop(r.cropIndex, rect, context)) {
            say(&L.messages, "\t win_%d, crop(%d,%d,%d,%d)\n", w, rect.x, rect.y, rect.w, rect.h);
            for (int k = 0; k < 4; ++k)
                p.PM_INPUT_OFFSET[w][k] =
                    kelApi_CropGetOffset(p, p.PM_INPUT[w], rect, k, &L.messages);
        }
    }
    for (int c = 0; c < kC331Channels; ++c) {
        p.PM_WIN_NUM[c] = 6;
        p.PM_AREA_NUM[c] = 8;
    }
    L.allocError = 0;
    for (int w = 0; w < count; ++w) {
        const ST_WIN_INFO& r = L.win[w];
        for (int k = 0; k < r.totalh * r.totalv && k < kC331Channels; ++k) {
            int och = r.ochLst[k];
            // Numbers above 7, including the 255 of a cell without a channel, are logged and set
            // allocError. A channel listed by two windows keeps the later window's numbers.
            if (och > 7) {
                say(&L.messages, "\t !!!!och:%d OOR\r\n", och);
                L.allocError = 1;
                continue;
            }
            p.PM_WIN_NUM[och] = w;
            p.PM_AREA_NUM[och] = k;
        }
    }
    // Only channels no window claimed keep PM_WIN_NUM 6, so windows on channels 0 and 2 give mask
    // 0x5.
    uint32_t mask = 0;
    for (int c = 0; c < kC331Channels; ++c)
        if (p.PM_WIN_NUM[c] != 6) mask |= 1u << c;
    return mask;
}

}  // namespace c331alloc
