// Scaler work per layout change: the geometry, scaling and channel allocation
// of six windows on the largest canvas, beside one 60 Hz frame period; and
// the SPI register writes of one window move beside a full re-initialisation,
// counted by the simulated chip.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "core/global.h"
#include "hal/board.h"
#include "hal/sim/sim_board.h"
#include "video/c331_alloc.h"
#include "video/c331_geometry.h"
#include "video/c331_manage.h"
#include "video/c331_panel.h"

namespace {

constexpr double kFramePeriodUs = 1e6 / 60.0;

// Six windows on the 7680 × 2160 canvas: one across the screen and five
// inside it, so that every overlay needs an idle channel.
const ST_RECT kWindows[6] = {{0, 0, 7680, 2160},      {100, 100, 1280, 720},
                             {1500, 200, 1920, 1080}, {4000, 100, 1280, 720},
                             {5400, 900, 1920, 1080}, {4100, 1300, 640, 480}};

void placeWindows(c331_layout& L) {
    L.winCount = 6;
    for (int w = 0; w < 6; ++w) {
        L.win[w] = ST_WIN_INFO{};
        L.win[w].x = static_cast<uint16_t>(kWindows[w].x);
        L.win[w].y = static_cast<uint16_t>(kWindows[w].y);
        L.win[w].w = static_cast<uint16_t>(kWindows[w].w);
        L.win[w].h = static_cast<uint16_t>(kWindows[w].h);
        L.win[w].source = static_cast<uint8_t>(w % 4);
        L.win[w].priority = static_cast<uint8_t>(5 - w);
    }
}

void giveSignals(c331_param& p) {
    for (int port = 0; port < kC331Ports; ++port) {
        p.PI_ACT[port] = {0, 1920, 0, 1080};
        p.PI_MEAS_HW[port] = 1920;
        p.PI_MEAS_VW[port] = 1080;
    }
}

void BM_GeometryAndAllocationSixWindows(benchmark::State& state) {
    g_debugSwitch = 0;  // measure the work, not the console
    c331_panel pnl;
    c331panel::fillSplice(pnl, 7680, 2160, 7680, 2160, 0);
    c331panel::kelApi_PnlInitOch3(pnl);
    c331_param p;
    c331panel::deriveSystemWords(pnl, p);
    giveSignals(p);
    c331_layout L;
    L.arrang = pnl.arrang;
    L.U = pnl.U;
    L.V = pnl.V;
    L.canvasW = 7680;
    L.canvasH = 2160;
    placeWindows(L);
    for (auto _ : state) {
        c331alloc::kelApi_MultiWinChAlloc(L);
        c331alloc::kelApi_MultiWinChInit(L, p);
        for (int w = 0; w < 6; ++w) {
            _ImageWindowDef_st iwin = c331geo::calc_iwin(p, w);
            _ImageWindowDef_st owin = c331geo::calc_owin2(p, w, iwin);
            _ImageWindowDef2_St parts[kC331Channels];
            c331geo::calc_oact(p, owin, parts, w);
            _ScalingSt s;
            c331geo::calc_scaling(iwin, owin, s);
            benchmark::DoNotOptimize(parts);
            benchmark::DoNotOptimize(c331geo::shrinkTable(s.hshrink) +
                                     c331geo::vshrink4Row(s.vshrink));
        }
    }
    state.counters["frame_period_us"] = kFramePeriodUs;
    state.counters["windows_allocated"] = [&] {
        int n = 0;
        for (int w = 0; w < 6; ++w) n += L.win[w].totalh > 0;
        return n;
    }();
}
BENCHMARK(BM_GeometryAndAllocationSixWindows)->Unit(benchmark::kMicrosecond);

struct Board {
    QTemporaryDir dir;
    hal::sim::SimBoard* board;
    Board() {
        auto b = std::make_unique<hal::sim::SimBoard>(hal::sim::BoardConfig::builtIn(),
                                                      (dir.path() + "/sim").toStdString());
        board = b.get();
        hal::setBoard(std::move(b));
    }
    ~Board() { hal::setBoard(nullptr); }
};

// Everything the chip gets from a cold start: initial set-up, panel, picture
// controls and all six windows.
void fullInit(c331_manage* m) {
    m->resetState();
    m->write_initial_setting(m->c331_fd, 1);
    m->set_rtct(m->c331_fd, 1);
    giveSignals(m->P);
    m->kelApi_PnlInit2(7680, 2160, 7680, 2160, 0);
    placeWindows(m->L);
    m->kelApi_MultiWinChAlloc(1);
    m->kelApi_MultiWinChInit();
    m->c331_SetBrightness(50);
    m->c331_SetContrast(50);
    m->c331_SetSharpness(10);
    m->c331_SetColorTemp(0x80808002);
    m->c331_SetSaturation(50);
    m->set_output(m->c331_fd);
}

void BM_FullReinitialisation(benchmark::State& state) {
    g_debugSwitch = 0;
    Board board;
    c331_manage* m = c331_manage::pInstance();
    hal::sim::C331Model& chip = board.board->c331();
    uint64_t writes = 0, frames = 0;
    for (auto _ : state) {
        chip.clearCounters();
        fullInit(m);
        writes = chip.registerWrites();
        frames = chip.frames();
    }
    state.counters["register_writes"] = static_cast<double>(writes);
    state.counters["spi_frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_FullReinitialisation)->Unit(benchmark::kMicrosecond);

// One window moved by 40 pixels (inside the same channel), as a layout
// change from the control protocol re-applies it.
void BM_WindowMove(benchmark::State& state) {
    g_debugSwitch = 0;
    Board board;
    c331_manage* m = c331_manage::pInstance();
    hal::sim::C331Model& chip = board.board->c331();
    fullInit(m);
    uint64_t writes = 0, frames = 0;
    int step = 0;
    for (auto _ : state) {
        m->L.win[3].x = static_cast<uint16_t>(kWindows[3].x + (++step % 2) * 40);
        chip.clearCounters();
        m->kelApi_MultiWinChAlloc(1);
        m->kelApi_MultiWinChInit();
        m->set_output(m->c331_fd);
        writes = chip.registerWrites();
        frames = chip.frames();
    }
    state.counters["register_writes"] = static_cast<double>(writes);
    state.counters["spi_frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_WindowMove)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
