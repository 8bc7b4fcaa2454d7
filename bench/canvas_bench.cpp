// Rendering the LED canvas from the simulated scaler's registers, and a whole
// request through the board's folder (render, PNG, atomic replace, poll).
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "hal/chips/c331_regs.h"
#include "hal/sim/canvas_renderer.h"
#include "hal/sim/sim_board.h"
#include "tools/kelctl/canvas_request.h"

namespace {

namespace r = c331reg;

void set(hal::sim::C331Model& chip, uint32_t code, uint32_t value, int bankOffset = 0) {
    for (uint32_t i = 0; i < r::widthOf(code); ++i)
        chip.setReg(static_cast<int>(r::bankOf(code) + bankOffset),
                    static_cast<int>(r::addressOf(code) + i),
                    static_cast<uint8_t>(value >> (8 * i)));
}

// A W × 2160 canvas over channels of 3840 × 2160, one 1080p input zoomed over
// all of it.
void program(hal::sim::C331Model& chip, int width) {
    set(chip, r::kCanvasWidth, width);
    set(chip, r::kCanvasHeight, 2160);
    set(chip, r::kActHw, 3840);
    set(chip, r::kActVw, 2160);
    set(chip, r::kActReset, 1);
    set(chip, r::ichSel(0), 4);  // scaler port 2
    set(chip, r::kIchWindow, 0);
    set(chip, r::kIchPartHw, 1920);
    set(chip, r::kIchPartVw, 1080);
    for (int och = 0; och < 8; ++och) set(chip, r::kOchWindow, r::kNoWindow, 16 * och);
    for (int och = 0; och * 3840 < width; ++och) {
        const int o = 16 * och;
        set(chip, r::ochEnable(och), 1);
        set(chip, r::kOchWindow, 0, o);
        set(chip, r::kOchArea, och, o);
        set(chip, r::kOchIch, 0, o);
        set(chip, r::kOchPosX, 3840 * och, o);
        set(chip, r::kOchPieceCol, och, o);
        set(chip, r::kOactHw, 3840, o);
        set(chip, r::kOactVw, 2160, o);
        set(chip, r::kOwinHw, width, o);
        set(chip, r::kOwinVw, 2160, o);
        set(chip, r::kOchIwinHw, 1920, o);
        set(chip, r::kOchIwinVw, 1080, o);
    }
}

void BM_RenderCanvas(benchmark::State& state) {
    hal::sim::C331Model chip("");
    program(chip, static_cast<int>(state.range(0)));
    hal::sim::CanvasInputs inputs;
    inputs[2] = {true, 1920, 1080, 60, false, "DVI"};
    const auto snapshot = chip.snapshot();
    for (auto _ : state) benchmark::DoNotOptimize(hal::sim::renderCanvas(snapshot, inputs));
    state.counters["pixels"] = static_cast<double>(state.range(0)) * 2160;
}
BENCHMARK(BM_RenderCanvas)->Arg(1920)->Arg(3840)->Arg(7680)->Unit(benchmark::kMillisecond);

// From writing the request file to the PNG copied out: includes the board's
// poll period (100 ms) and the client's (20 ms).
void BM_CanvasRequest(benchmark::State& state) {
    QTemporaryDir dir;
    hal::sim::SimBoard board(hal::sim::BoardConfig::builtIn(), (dir.path() + "/sim").toStdString());
    program(board.c331(), static_cast<int>(state.range(0)));
    const std::string out = (dir.path() + "/out.png").toStdString();
    for (auto _ : state) {
        std::string error;
        if (kelctl::requestCanvas(board.stateDir(), out, 30000, error) != kelctl::Status::Ok) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
}
BENCHMARK(BM_CanvasRequest)->Arg(3840)->Arg(7680)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
