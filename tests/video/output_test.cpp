#include <random>

#include "core/kelrampara.h"
#include "tests/video/scaler_fixture.h"
#include "video/c331_alloc.h"
#include "video/c331_geometry.h"

namespace {

namespace r = c331reg;
using OutputTest = ScalerTest;

struct OchExpect {
    int och;
    uint32_t window, posX, posY;
    uint32_t oact[4];  // HST, HW, VST, VW
    uint32_t hmode, hratio, vmode, vratio;
};

void expectChannel(const hal::sim::C331Model& chip, const OchExpect& e) {
    SCOPED_TRACE(e.och);
    auto v = [&](uint32_t code) { return chip.value(code, r::kChannelStride * e.och); };
    EXPECT_EQ(v(r::kOchWindow), e.window);
    EXPECT_EQ(v(r::kOchPosX), e.posX);
    EXPECT_EQ(v(r::kOchPosY), e.posY);
    EXPECT_EQ(v(r::kOactHst), e.oact[0]);
    EXPECT_EQ(v(r::kOactHw), e.oact[1]);
    EXPECT_EQ(v(r::kOactVst), e.oact[2]);
    EXPECT_EQ(v(r::kOactVw), e.oact[3]);
    EXPECT_EQ(v(r::kHMode), e.hmode);
    EXPECT_EQ(v(r::kHRatio), e.hratio);
    EXPECT_EQ(v(r::kVMode), e.vmode);
    EXPECT_EQ(v(r::kVRatio), e.vratio);
}

TEST_F(OutputTest, FourKScreenWithAnOverlayWindow) {
    signal(2, 1920, 1080);  // source 0
    signal(1, 1280, 720);   // source 1
    layout(3840, 2160, {{0, 0, 3840, 2160}, {1920, 1080, 1920, 1080}}, {0, 1});
    m->L.win[0].priority = 1;
    m->L.win[1].priority = 0;  // on top
    m->kelApi_MultiWinChInit();
    m->set_output(m->c331_fd);

    EXPECT_EQ(chip().value(r::kArrangement), 5u);
    EXPECT_EQ(chip().value(r::kActHw), 3840u);
    EXPECT_EQ(chip().value(r::kActVw), 2160u);
    EXPECT_EQ(chip().value(r::kHTotal), 3904u);
    EXPECT_EQ(chip().value(r::kVTotal), 2536u);
    EXPECT_EQ(chip().value(r::kHswHalf1), 5u);
    EXPECT_EQ(chip().value(r::kVsw1), 2u);
    const OchExpect cases[] = {
        // 1920 × 1080 zoomed to the whole 3840 × 2160 channel.
        {0, 0, 0, 0, {0, 3840, 0, 2160}, 2, 32760, 2, (1079u * 65536) / 2159 + 1},
        // The second window shares channel position 0: it gets idle channel 1.
        {1,
         1,
         0,
         0,
         {1920, 1920, 1080, 1080},
         2,
         (1279u * 65536) / 1919 + 1,
         2,
         (719u * 65536) / 1079 + 1},
    };
    for (const OchExpect& e : cases) expectChannel(chip(), e);
    EXPECT_GT(och(r::kOchLayer, 1), och(r::kOchLayer, 0));
    for (int c = 0; c < 8; ++c) EXPECT_EQ(chip().reg(0, 0x08 + c) & 1, c < 2 ? 1 : 0) << c;
    for (int c = 2; c < 8; ++c) EXPECT_EQ(och(r::kOchWindow, c), 6u) << c;
    // Each channel names its input channel, whose source code names the port.
    for (int c = 0; c < 2; ++c) {
        uint32_t ich = och(r::kOchIch, c);
        ASSERT_LT(ich, 8u);
        EXPECT_EQ(chip().value(r::ichSel(static_cast<int>(ich))), c == 0 ? 4u : 2u);
        EXPECT_EQ(chip().value(r::kIchWindow, 16 * static_cast<int>(ich)),
                  static_cast<uint32_t>(c));
    }
    // Output released, updates applied.
    EXPECT_EQ(chip().value(r::kOutputFreeze), 0u);
    EXPECT_EQ(chip().value(r::kRtct), 1u);
    EXPECT_EQ(chip().value(r::kActReset), 1u);
}

TEST_F(OutputTest, EightKScreenSplitsOverTwoChannels) {
    signal(2, 1920, 1080);
    layout(7680, 2160, {{0, 0, 7680, 2160}}, {0});
    m->set_output(m->c331_fd);
    EXPECT_EQ(chip().value(r::kArrangement), 6u);
    EXPECT_EQ(chip().value(r::kActHw), 3840u);
    EXPECT_EQ(chip().value(r::kHTotal), 3916u);
    EXPECT_EQ(chip().value(r::kVTotal), 2529u);
    EXPECT_EQ(chip().value(r::kPanelHShape), 4u);
    const uint32_t hz = (1919u * 65536) / 7679 + 1, vz = (1079u * 65536) / 2159 + 1;
    const OchExpect cases[] = {
        {0, 0, 0, 0, {0, 3840, 0, 2160}, 2, hz, 2, vz},
        {1, 0, 3840, 0, {0, 3840, 0, 2160}, 2, hz, 2, vz},
    };
    for (const OchExpect& e : cases) expectChannel(chip(), e);
    EXPECT_EQ(och(r::kOactFlags, 0), 0x1u | 0x4u | 0x8u);  // first H, first and last V
    EXPECT_EQ(och(r::kOactFlags, 1), 0x2u | 0x4u | 0x8u);
    EXPECT_EQ(och(r::kOchPieceCol, 1), 1u);
}

TEST_F(OutputTest, AWindowMoveRewritesOnlyWhatChanged) {
    signal(2, 1920, 1080);
    signal(1, 1920, 1080);
    layout(7680, 2160, {{0, 0, 3840, 2160}, {3840, 0, 1920, 1080}}, {0, 1});
    m->set_output(m->c331_fd);
    // Window 1 moves down by 100 lines: window 0's channel is left alone.
    m->L.win[1].y = 100;
    chip().clearLog();
    m->kelApi_MultiWinChAlloc(1);
    m->kelApi_MultiWinChInit();
    m->set_output(m->c331_fd);
    const auto log = chip().log();
    for (const auto& w : log) EXPECT_NE(w.bank, 0x0D) << "window 0's output channel was rewritten";
    EXPECT_EQ(och(r::kOactVst, 1), 100u);
    EXPECT_LT(log.size(), 40u);
}

// Any layout from the parameter image ends with every programmed piece
// inside its output channel and every channel's window valid.
TEST_F(OutputTest, RandomLayoutsProgramOnlyRectanglesInsideTheChip) {
    std::mt19937 rng(7);
    auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int port = 0; port < 6; ++port) signal(port, any(1, 4096), any(1, 2160));
    int programmed = 0;
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        int32_t W = any(0, 1) ? any(0, 65535) : any(1, 8000);
        int32_t H = any(0, 1) ? any(0, 65535) : any(1, 4400);
        m->kelApi_PnlInit2(W, H, any(0, 65535), any(0, 65535), any(0, 20));
        int n = any(1, 6);
        m->L.winCount = n;
        for (int w = 0; w < n; ++w) {
            ST_WIN_INFO& win = m->L.win[w];
            win.x = static_cast<uint16_t>(any(0, 65535) >> any(0, 16));
            win.y = static_cast<uint16_t>(any(0, 65535) >> any(0, 16));
            win.w = static_cast<uint16_t>(any(0, 65535) >> any(0, 16));
            win.h = static_cast<uint16_t>(any(0, 65535) >> any(0, 16));
            win.source = static_cast<uint8_t>(any(0, 9));
            win.priority = static_cast<uint8_t>(any(0, 9));
        }
        m->kelApi_MultiWinChAlloc(1);
        m->kelApi_MultiWinChInit();
        m->set_output(m->c331_fd);
        const uint32_t U = chip().value(r::kActHw), V = chip().value(r::kActVw);
        int64_t area[6] = {};
        bool whole[6] = {true, true, true, true, true, true};
        for (int c = 0; c < 8; ++c) {
            if (!(chip().reg(0, 0x08 + c) & 1)) continue;
            const uint32_t w = och(r::kOchWindow, c);
            ASSERT_LT(w, 6u);
            ASSERT_LE(och(r::kOactHst, c) + och(r::kOactHw, c), U) << c;
            ASSERT_LE(och(r::kOactVst, c) + och(r::kOactVw, c), V) << c;
            ASSERT_LE(och(r::kHMode, c), 2u);
            // Decoded from the registers alone, the piece lies in its window.
            const ST_WIN_INFO& win = m->L.win[w];
            const int64_t x = och(r::kOchPosX, c) + och(r::kOactHst, c);
            const int64_t y = och(r::kOchPosY, c) + och(r::kOactVst, c);
            const int64_t pw = och(r::kOactHw, c), ph = och(r::kOactVw, c);
            if (pw && ph) {
                ASSERT_GE(x, win.x) << c;
                ASSERT_GE(y, win.y) << c;
                ASSERT_LE(x + pw, win.x + win.w) << c;
                ASSERT_LE(y + ph, win.y + win.h) << c;
            }
            area[w] += pw * ph;
            ++programmed;
        }
        // Where no piece was lost to a shared channel, the pieces tile the window.
        for (int w = 0; w < n; ++w)
            for (int k = 0; k < m->L.win[w].totalh * m->L.win[w].totalv; ++k)
                if (m->P.PM_WIN_NUM[m->L.win[w].ochLst[k]] != w) whole[w] = false;
        for (int w = 0; w < n; ++w) {
            if (m->L.win[w].totalh && whole[w]) {
                EXPECT_EQ(area[w], int64_t{m->L.win[w].w} * m->L.win[w].h) << w;
            }
        }
    }
    // The generator must reach the programming, not only the refusals.
    EXPECT_GT(programmed, 100);
}

}  // namespace

namespace {

namespace r = c331reg;
using FilterTest = ScalerTest;

// The table numbers and load commands that reach the chip for a window's
// scaling, and the four-tap coefficients in the channel's bank.
TEST_F(FilterTest, ScalingLoadsTheTablesOfItsRatio) {
    struct Case {
        const char* name;
        int32_t srcW, srcH;
        std::vector<std::pair<uint32_t, uint32_t>> loads;  // (table, command) in order
        int vRow;                                          // −1: the zoom table
    } cases[] = {
        // 3840 × 2160 into 1920 × 1080: ratio 32760 both ways.
        {"half size", 3840, 2160, {{4, 131}, {4, 130}}, 3},
        // 1280 × 720 into 1920 × 1080: zoom both ways.
        {"zoom", 1280, 720, {{46, 129}}, -1},
        // Wider only: horizontal zoom, vertical shrink (2160 → 1080).
        {"mixed", 960, 2160, {{46, 129}, {4, 130}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m->resetState();
        m->write_initial_setting(m->c331_fd, 1);
        signal(2, c.srcW, c.srcH);
        layout(1920, 1080, {{0, 0, 1920, 1080}}, {0});
        // One channel: the vertical loader takes the single-channel command.
        m->P.PS_CHCNT = 2;
        chip().clearLog();
        m->set_output(m->c331_fd);
        std::vector<std::pair<uint32_t, uint32_t>> loads;
        uint32_t table = 0;
        for (const auto& w : chip().log()) {
            if (w.bank != 0) continue;
            if (w.address == r::addressOf(r::kLutTable)) table = w.value;
            if (w.address == r::addressOf(r::kLutLoad)) loads.emplace_back(table, w.value);
        }
        EXPECT_EQ(loads, c.loads);
        const uint8_t* row = c.vRow < 0 ? c331geo::kVZoomLut4 : c331geo::kVLut4[c.vRow];
        for (int k = 0; k < r::kVLut4Count; ++k) EXPECT_EQ(och(r::vLut4(k), 0), row[k]) << k;
    }
}

}  // namespace

namespace {

using LayoutTest = ScalerTest;

TEST_F(LayoutTest, DefaultLayoutIsOneWindowOverTheCanvas) {
    signal(2, 1920, 1080);
    m->kelApi_PnlInit2(3000, 1500, 3000, 1500, 0);
    m->kelApi_initEnvC331Default();
    ASSERT_EQ(m->L.winCount, 1);
    const ST_WIN_INFO& w = m->L.win[0];
    EXPECT_EQ(w.x, 0);
    EXPECT_EQ(w.y, 0);
    EXPECT_EQ(w.w, 3000);
    EXPECT_EQ(w.h, 1500);
    EXPECT_EQ(w.winEn, 1);
    EXPECT_EQ(w.rotate, 0);
    m->kelApi_MultiWinChAlloc(1);
    m->kelApi_MultiWinChInit();
    m->set_output(m->c331_fd);
    EXPECT_EQ(och(c331reg::kOchWindow, 0), 0u);
    EXPECT_EQ(och(c331reg::kOactHw, 0), 3000u);
    EXPECT_EQ(och(c331reg::kOactVw, 0), 1500u);

    // Four unit windows for a four-window request on a 2 × 2 arrangement.
    m->L.arrang = 9;
    m->L.U = 1500;
    m->L.V = 750;
    m->L.winCount = 4;
    m->kelApi_MultiWinInit();
    ST_RECT rects[10];
    ST_MWIN mwin{0, rects};
    m->kelApi_MultiWinGet(&mwin);
    ASSERT_EQ(mwin.count, 4);
    EXPECT_EQ(rects[3].x, 1500);
    EXPECT_EQ(rects[3].y, 750);
    EXPECT_EQ(rects[3].w, 1500);
    EXPECT_EQ(rects[3].h, 750);
}

}  // namespace

namespace {

using PanelWriteBackTest = ScalerTest;

// The panel results land in the parameter image after the panel words, where
// the pages and the sending card read them.
TEST_F(PanelWriteBackTest, ResultsAreStoredInTheImage) {
    KelRamPara* ram = KelRamPara::pInstance();
    struct Case {
        int32_t ledW, ledH, out1W, out1H, splice;
        uint16_t words[7];  // x offset, y offset, links, channels, U, V, lane mode
    } cases[] = {
        {1920, 1080, 1920, 1080, 0, {0, 0, 1, 1, 1920, 1080, 0}},
        {7680, 2160, 7680, 2160, 0, {0, 0, 1, 2, 3840, 2160, 0}},
        {1920, 2000, 1920, 1200, 2, {0, 0, 2, 1, 1920, 1200, 0}},
    };
    for (const Case& c : cases) {
        m->kelApi_PnlInit2(c.ledW, c.ledH, c.out1W, c.out1H, c.splice);
        // Where a PC tool reads them: seven words from address 1382.
        uint8_t stored[14] = {};
        ASSERT_TRUE(ram->readBytes(1382, sizeof stored, stored));
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(stored[2 * i] | stored[2 * i + 1] << 8, c.words[i])
                << c.ledW << " word " << i;
    }
}

}  // namespace
