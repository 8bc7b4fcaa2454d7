/*
 * Works out how an LED canvas is spread over output channels and what timing they run at.
 * fillSplice resets a c331_panel and splits the canvas between two outputs by splice mode.
 * kelApi_PnlInitOch3 then sets sync widths and picks a channel grid. It calls
 * kelApi_PnlInitOch_diff to search the shared timing list for totals, then settles U, V and the
 * offsets. deriveSystemWords and kelApi_WriteRam only read the finished panel, turning it into PS_
 * words and the write-back record.
 */
#include "video/c331_panel.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "core/global.h"
#include "video/c331_alloc.h"

namespace c331panel {
namespace {

constexpr int64_t kBudget = 9800000;   // pixels one channel carries per frame
constexpr int64_t kClocks = 9900000;   // pixel clocks per frame of the timing list
constexpr int64_t kListSpread = 8145;  // how far above kClocks list pairs reach

// Text is cut at 255 characters; each line goes both to messages, which fillSplice empties, and to
// the debug output.
void say(c331_panel& pnl, const char* format, ...) __attribute__((format(printf, 2, 3)));
void say(c331_panel& pnl, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    pnl.messages.push_back(text);
    debugPrint("%s", text);
}

// Splice 1 and 2 split the canvas by height; these place the outputs side by side on a channel, so
// widths add and heights take the larger.
bool vType(int splice) { return splice == 1 || splice == 2; }

int32_t clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, INT32_MAX)); }

// Rounds up, e.g. ceilDiv(1081, 2) = 541; a divisor of zero or less gives 0 instead of dividing.
int32_t ceilDiv(int64_t a, int64_t b) { return b <= 0 ? 0 : clamp32((a + b - 1) / b); }

}  // namespace

const char* spliceName(int splice) {
    static const char* kNames[6] = {"NONE", "HV", "V", "H", "CP12", "CP21"};
    return splice >= 0 && splice < 6 ? kNames[splice] : "NONE";
}

// Built once on first use. Entries run by ascending HTT, then ascending VTT, each product lying in
// [9,900,000, 9,908,145); HTT 660 gets VTT 15000 to 15012.
const std::vector<std::pair<int32_t, int32_t>>& timingList() {
    // HTT in steps of 4 from 660 to 8280; for each, the VTTs from
    // ceil(9,900,000 / HTT) upward while the frame stays within the spread.
    static const std::vector<std::pair<int32_t, int32_t>> list = [] {
        std::vector<std::pair<int32_t, int32_t>> l;
        for (int32_t h = 660; h <= 8280; h += 4)
            for (int64_t v = (kClocks + h - 1) / h; h * v < kClocks + kListSpread; ++v)
                l.emplace_back(h, static_cast<int32_t>(v));
        return l;
    }();
    return list;
}

void fillSplice(c331_panel& pnl, int32_t ledW, int32_t ledH, int32_t out1W, int32_t out1H,
                int32_t splice) {
    // Starting from a default panel means no earlier offsets, grid, timing or messages carry over.
    pnl = c331_panel{};
    // Wraps any integer into 0 to 5, e.g. -1 gives 5.
    pnl.splice = ((splice % 6) + 6) % 6;
    pnl.ledW = std::max(ledW, 0);
    pnl.ledH = std::max(ledH, 0);
    out1W = std::clamp(out1W, 0, pnl.ledW);
    out1H = std::clamp(out1H, 0, pnl.ledH);
    // Vertical modes cut the height at out1H (ledH 1080, out1H 600 gives H1 600, H2 480); mode 3
    // cuts the width at out1W.
    switch (pnl.splice) {
        case 0:
        case 4:
            pnl.W1 = pnl.W2 = pnl.ledW;
            pnl.H1 = pnl.ledH;
            break;
        case 1:
        case 2:
            pnl.W1 = pnl.ledW;
            pnl.H1 = out1H;
            pnl.H2 = pnl.ledH - out1H;
            break;
        case 3:
            pnl.H1 = pnl.ledH;
            pnl.W1 = out1W;
            pnl.W2 = pnl.ledW - out1W;
            break;
        default:
            break;
    }
}

// Tries one channel, then two, for the first list pair covering active size plus blanking, and
// computes the totals if none fits. U and V become the totals minus blanking. Always returns 1.
int kelApi_PnlInitOch_diff(c331_panel& pnl, int32_t& htt, int32_t& vtt, int32_t hblank,
                           int32_t vblank) {
    const bool vt = vType(pnl.splice);
    const int64_t lines0 = vt ? std::max(pnl.H1, pnl.H2) : int64_t{pnl.H1} + pnl.H2;
    const int64_t pixels0 = vt ? int64_t{pnl.W1} + pnl.W2 : std::max(pnl.W1, pnl.W2);
    // 1920×1080 in mode 0 is 2,073,600, within the budget, so one channel is tried first.
    pnl.use1och = lines0 * pixels0 < kBudget + 1;
    say(pnl, "\t %lld x %lld = %lld, use1och:%d\n", static_cast<long long>(pixels0),
        static_cast<long long>(lines0), static_cast<long long>(lines0 * pixels0), pnl.use1och);
    const auto& list = timingList();
    for (;;) {
        int64_t lines = lines0, pixels = pixels0;
        // Two channels halve the lines in vertical modes (and the pixels too for arrangement 7),
        // or the pixels otherwise, rounding down.
        if (!pnl.use1och) {
            if (vt) {
                lines /= 2;
                if (pnl.arrang == 7) pixels /= 2;
            } else {
                pixels /= 2;
            }
        }
        int64_t H = pixels + hblank, Vt = lines + vblank;
        // Over 9,900,000 clocks one axis is cut back: a vertical mode with Vt 2012 gets H =
        // 9,900,000 / 2012 = 4920.
        if (H * Vt >= kClocks + 1) {
            if (vt) {
                H = kClocks / std::max<int64_t>(Vt, 1);
                say(pnl, "\t SPLICE_V, oPixels OOR, reduce htt to:%lld\n",
                    static_cast<long long>(H));
            } else {
                Vt = kClocks / std::max<int64_t>(H, 1);
                say(pnl, "\t SPLICE_H, oPixels OOR, reduce vtt to:%lld\n",
                    static_cast<long long>(Vt));
            }
        }
        // First match in stored order: the smallest HTT ≥ H, then its smallest VTT ≥ Vt; H 1984
        // and Vt 1092 give 1984 × 4990.
        auto it = std::find_if(list.begin(), list.end(),
                               [&](const auto& e) { return e.first >= H && e.second >= Vt; });
        if (it != list.end()) {
            htt = it->first;
            vtt = it->second;
            say(pnl, "\t found htt: %d, vtt:%d\n", htt, vtt);
            break;
        }
        // The loop runs at most twice: only a failed one-channel search loops again.
        if (pnl.use1och) {
            pnl.use1och = 0;
            say(pnl, "\t not found in list for Use one OCH, continue find for Use TWO OCH");
            continue;
        }
        htt = clamp32(H);
        vtt = clamp32(Vt);
        say(pnl, "\t not found in list, calc htt: %d -- %04x\n", htt, htt);
        break;
    }
    pnl.U = std::max(htt - hblank, 0);
    pnl.V = std::max(vtt - vblank, 0);
    return 1;
}

// Needs fillSplice first. Sets sync and blanking by area, picks the grid, runs the search, then
// reworks U, V and the offsets per mode.
void kelApi_PnlInitOch3(c331_panel& pnl) {
    pnl.HSW = 12;
    pnl.HFP = 16;
    pnl.VFP = 16;
    pnl.VSW = 3;
    const bool vt = vType(pnl.splice);
    const int64_t budget = vt ? int64_t{std::max(pnl.H1, pnl.H2)} * (int64_t{pnl.W1} + pnl.W2)
                              : (int64_t{pnl.H1} + pnl.H2) * std::max(pnl.W1, pnl.W2);
    // Same area as the search's budget test, so a big canvas starts that search with two channels.
    const bool big = budget > kBudget;
    int32_t hblank = 64, vblank = 12;
    auto bigTiming = [&] {
        pnl.VSW = 12;
        pnl.HFP = 32;
        pnl.VFP = 32;
        hblank = 76;
        vblank = 76;
    };
    auto smallTiming = [&] {
        pnl.VFP = 3;
        pnl.HFP = 4;
        hblank = 64;
        vblank = 12;
    };
    auto grid = [&](int arrang, int cols, int rows) {
        pnl.arrang = arrang;
        pnl.och_HCnt = static_cast<uint8_t>(cols);
        pnl.och_VCnt = static_cast<uint8_t>(rows);
    };
    if (big)
        bigTiming();
    else
        smallTiming();
    if (vt) {
        if (big)
            grid(7, 2, 2);
        else
            grid(8, 1, 2);
    } else if (pnl.splice == 5) {
        grid(5, 2, 1);
        pnl.laneMode = 0;
        say(pnl, "\t%s OCHBW_2K4K30 ARRANG2K4_2x1\n", spliceName(pnl.splice));
    } else {
        pnl.laneMode = 0;
        if (big)
            grid(6, 4, 1);
        else
            grid(5, 2, 1);
        if (!big && pnl.splice == 0)
            say(pnl, "\t%s OCHBW_2K4K30 ARRANG2K4_2x1 for NONE\n", spliceName(pnl.splice));
    }
    pnl.xOffset = 0;
    int32_t htt = 0, vtt = 0;
    kelApi_PnlInitOch_diff(pnl, htt, vtt, hblank, vblank);
    if (!big && pnl.splice == 4)
        say(pnl, "\t%s OCHBW_2K4K30 ARRANG2K4_2x1 for CP1TO2 ,%s\n", spliceName(pnl.splice),
            pnl.use1och ? "1OCH" : "2OCH");
    pnl.HTT = htt;
    pnl.VTT = vtt;
    if (pnl.splice == 3) {
        // Rounds U up to a multiple of 4, e.g. 1918 becomes 1920.
        pnl.U = (pnl.U + 3) / 4 * 4;
        if (pnl.U > htt + hblank) {
            say(pnl, "\t SPLICE H: OCH WIDTH:%d OOR, htt:%d, hblank:%d\n", pnl.U, htt, hblank);
            pnl.U = std::max(htt - hblank, 0);
        }
        pnl.V = std::max(vtt - vblank, 0);
        // With two columns this is U − W1, e.g. 1920 − 1800 = 120; a result below 0 gives 0.
        pnl.xOffset = clamp32(int64_t{pnl.U} * pnl.och_HCnt / 2 - pnl.W1);
    } else if (vt) {
        // Both vertical grids have two rows, so half is 1: H1 480 and H2 600 give V 600 and
        // yOffset 120.
        int half = std::max(pnl.och_VCnt / 2, 1);
        pnl.V = ceilDiv(std::max(pnl.H1, pnl.H2), half);
        pnl.yOffset = clamp32(int64_t{half} * pnl.V - pnl.H1);
    } else {
        // The grids for these modes have one row, so V becomes ledH.
        pnl.V = ceilDiv(pnl.ledH, std::max<int>(pnl.och_VCnt, 1));
    }
}

// The back porch is what the total leaves after active, sync and front porch. HTT 1984, U 1920,
// HSW 12 and HFP 4 give HBP 48, with the active area running from 60 to 1980.
void deriveSystemWords(const c331_panel& pnl, c331_param& p) {
    p.PS_ACTHW = pnl.U;
    p.PS_ACTVW = pnl.V;
    p.PS_HTOTAL = pnl.HTT;
    p.PS_VTOTAL = pnl.VTT;
    p.PS_HSW = pnl.HSW;
    p.PS_HBP = pnl.HTT - pnl.U - pnl.HSW - pnl.HFP;
    p.PS_VSW = pnl.VSW;
    p.PS_VBP = pnl.VTT - pnl.V - pnl.VSW - pnl.VFP;
    p.PS_OAOIHST = p.PS_ACTHST = pnl.HSW + p.PS_HBP;
    p.PS_OAOIHED = pnl.HSW + p.PS_HBP + pnl.U;
    p.PS_OAOIVST = p.PS_ACTVST = pnl.VSW + p.PS_VBP;
    p.PS_OAOIVED = pnl.VSW + p.PS_VBP + pnl.V;
    // Arrangements outside 0 to 8 set mode 0 and leave PS_VBOTX_LAYOUT unchanged.
    switch (pnl.arrang) {
        case 0:
            p.PS_VBOTX_MODE = 1;
            p.PS_VBOTX_LAYOUT = 2;
            break;
        case 1:
            p.PS_VBOTX_MODE = 1;
            p.PS_VBOTX_LAYOUT = 3;
            break;
        case 2:
            p.PS_VBOTX_MODE = 0;
            p.PS_VBOTX_LAYOUT = 0;
            break;
        case 3:
        case 4:
            p.PS_VBOTX_MODE = 0;
            p.PS_VBOTX_LAYOUT = 1;
            break;
        case 5:
        case 6:
            p.PS_VBOTX_MODE = 2;
            p.PS_VBOTX_LAYOUT = 0;
            break;
        case 7:
        case 8:
            p.PS_VBOTX_MODE = 2;
            p.PS_VBOTX_LAYOUT = 1;
            break;
        default:
            p.PS_VBOTX_MODE = 0;
            debugPrint("\t not found arrang mode");
            break;
    }
    if (p.PS_VBOTX_MODE == 1) {
        p.PS_PANEL_HSHAPE = 4;
        p.PS_PANEL_VSHAPE = 2;
    } else {
        c331alloc::Arrangement a;
        c331alloc::arrangement(pnl.arrang, a);
        p.PS_PANEL_HSHAPE = a.cols;
        p.PS_PANEL_VSHAPE = a.rows;
    }
    // Computed in 64 bits and clamped, so it cannot wrap.
    p.PS_PANEL_HW = clamp32(int64_t{pnl.U} * p.PS_PANEL_HSHAPE);
    p.PS_PANEL_VW = clamp32(int64_t{pnl.V} * p.PS_PANEL_VSHAPE);
    p.PS_CHCNT = pnl.arrang < 2 ? 8 : 4;
}

// Offsets are cast to 16 bits, while U and V are capped at 0xFFFF. Modes 0, 3 and 4 use one link,
// and clearing use1och doubles the channel count.
WriteBack kelApi_WriteRam(const c331_panel& pnl) {
    WriteBack w{};
    w.xOffset = static_cast<uint16_t>(pnl.xOffset);
    w.yOffset = static_cast<uint16_t>(pnl.yOffset);
    switch (pnl.splice) {
        case 0:
        case 4:
            w.links = 1;
            w.channels = pnl.use1och ? 1 : 2;
            break;
        case 3:
            w.links = 1;
            w.channels = pnl.use1och ? 2 : 4;
            break;
        default:
            w.links = 2;
            w.channels = pnl.use1och ? 1 : 2;
            break;
    }
    w.U = static_cast<uint16_t>(std::min(pnl.U, 0xFFFF));
    w.V = static_cast<uint16_t>(std::min(pnl.V, 0xFFFF));
    w.laneMode = static_cast<uint16_t>(pnl.laneMode);
    return w;
}

}  // namespace c331panel
