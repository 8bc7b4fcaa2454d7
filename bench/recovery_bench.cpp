// Recovery of one replaced receiving card on the simulated board: the whole
// job (identity check of the port, replay of the card's operations, check
// again) against the number of frames it sends, beside one answered frame
// measured in the same run. The job runs one step per manager cycle; on the
// device a cycle waits one 10 ms tick while a job runs, so the cycles counted
// here are also the job's time on the device.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

#include "core/global.h"
#include "core/kelrampara.h"
#include "core/paths.h"
#include "hal/sim/fpga_model.h"
#include "hal/sim/sim_board.h"
#include "ledout/fpga_manage.h"
#include "ledout/rcv_recovery_job.h"
#include "tests/support/rcv_package.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCards = 4;
constexpr int kReplaced = 2;

class Bench {
public:
    explicit Bench(size_t ramBytes) {
        g_debugSwitch = 0;
        Paths::setRoot(dir_.path());
        hal::sim::BoardConfig config = hal::sim::BoardConfig::builtIn();
        config.outputs.clear();
        config.outputs.push_back({0, kCards, hal::sim::CardFaults{}, 7, kReplaced});
        auto b = std::make_unique<hal::sim::SimBoard>(config, (dir_.path() + "/sim").toStdString());
        board = b.get();
        hal::setBoard(std::move(b));
        fpga.resetState();
        fpga.recoveryJob().forget();
        G_timeTicks.hold(1000);
        KelRamPara::pInstance()->set(ImageMap::kLedWidth, 1920);
        KelRamPara::pInstance()->set(ImageMap::kLedHeight, 1080);
        cycles(3000, [&] { return fpga.get_fpga_status() == 1; });
        cycles(300, [] { return false; });  // the cards counted
        rcvpkg::Screen screen{1, {{0, {}}}};
        for (int c = 0; c < kCards; ++c)
            screen.ports[0].cards.push_back(
                rcvpkg::configuredCard(7, 0x1000, ramBytes, static_cast<uint8_t>(c)));
        auto bytes = rcvpkg::build({screen});
        QDir().mkpath(Paths::map("/data/rcvrecovery"));
        QFile f(Paths::map("/data/rcvrecovery/QZFX"));
        ok = f.open(QIODevice::WriteOnly) &&
             f.write(reinterpret_cast<const char*>(bytes.data()),
                     static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size()) &&
             fpga.get_port_card_num(0) == kCards;
    }
    ~Bench() { hal::setBoard(nullptr); }

    template <class Done>
    uint64_t cycles(int limit, Done done) {
        uint64_t n = 0;
        for (int i = 0; i < limit && !done(); ++i, ++n) {
            G_timeTicks.advance(1);
            fpga.fpga_manage_deal();
        }
        return n;
    }

    QTemporaryDir dir_;
    hal::sim::SimBoard* board = nullptr;
    fpga_manage& fpga = *fpga_manage::pInstance();
    bool ok = false;
};

// Arg: bytes of card RAM the card's package holds (packets of 1000 bytes).
void BM_RecoverOneCard(benchmark::State& state) {
    Bench bench(static_cast<size_t>(state.range(0)));
    if (!bench.ok) {
        state.SkipWithError("board or package not ready");
        return;
    }
    hal::sim::CardChain& port = bench.board->fpga().port(0);
    uint64_t frames = 0, cycles = 0;
    double jobSeconds = 0;
    bool recovered = true;
    for (auto _ : state) {
        state.PauseTiming();
        port.replaceCard(kReplaced);
        uint64_t before = port.framesSeen();
        state.ResumeTiming();
        auto t0 = Clock::now();
        bench.fpga.recoveryJob().start(RcvRecoveryJob::kRecoveryKind);
        cycles += bench.cycles(1000000, [&] { return !bench.fpga.recoveryJob().busy(); });
        jobSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        state.PauseTiming();
        frames += port.framesSeen() - before;
        recovered = recovered && port.identity(kReplaced) == 7;
        state.ResumeTiming();
    }
    // Reference: one write-register frame sent and its answer read.
    const uint8_t reg[4] = {0x09, 0xFF, 0x01, 0x5A};
    uint8_t frame[32];
    int length = bench.fpga.load_write_reg_cmd_create(0, 1, reg, 4, frame, false);
    const int kRef = 200;
    auto t0 = Clock::now();
    for (int i = 0; i < kRef; ++i) {
        bench.fpga.Send_to_port(frame, static_cast<size_t>(length), 0, 0);
        bench.fpga.reg_IRQ_Dealwith(0, 0);
    }
    double frameSeconds = std::chrono::duration<double>(Clock::now() - t0).count() / kRef;
    const double n = static_cast<double>(state.iterations());
    if (!recovered) state.SkipWithError("the card was not recovered");
    state.counters["frames"] = static_cast<double>(frames) / n;
    state.counters["cycles"] = static_cast<double>(cycles) / n;
    state.counters["device_ms"] = 10.0 * static_cast<double>(cycles) / n;
    state.counters["cycles_per_frame"] = static_cast<double>(cycles) / static_cast<double>(frames);
    state.counters["cpu_per_frame_vs_one_frame"] =
        jobSeconds / static_cast<double>(frames) / frameSeconds;
}
BENCHMARK(BM_RecoverOneCard)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
