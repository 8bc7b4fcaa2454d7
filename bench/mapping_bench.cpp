// Smart mapping of 4 ports x 64 receiving cards on the simulated board,
// driven cycle by cycle as the manager thread runs it (one tick a cycle).
// Reported against the frames it needs: its time per frame as a ratio to one
// bare frame exchange (send a position frame, read the card's answer)
// measured in the same run, and the ticks per frame the device would spend.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <chrono>
#include <memory>

#include "core/global.h"
#include "core/kelrampara.h"
#include "core/paths.h"
#include "hal/sim/fpga_model.h"
#include "hal/sim/sim_board.h"
#include "ledout/fpga_manage.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPorts = 4;
constexpr int kCards = 64;

class Board {
public:
    Board() {
        g_debugSwitch = 0;
        Paths::setRoot(dir_.path());
        hal::sim::BoardConfig config = hal::sim::BoardConfig::builtIn();
        config.outputs.clear();
        for (int p = 0; p < kPorts; ++p)
            config.outputs.push_back({p, kCards, hal::sim::CardFaults{}});
        auto b = std::make_unique<hal::sim::SimBoard>(config, (dir_.path() + "/sim").toStdString());
        board = b.get();
        hal::setBoard(std::move(b));
        fpga.resetState();
        G_timeTicks.hold(1000);
        KelRamPara::pInstance()->set(ImageMap::kLedWidth, 1920);
        KelRamPara::pInstance()->set(ImageMap::kLedHeight, 1080);
        for (int i = 0; i < 5000 && !counted(); ++i) cycle();
        ok = counted();
    }
    ~Board() { hal::setBoard(nullptr); }

    bool counted() {
        if (fpga.get_fpga_status() != 1) return false;
        for (int p = 0; p < kPorts; ++p)
            if (fpga.get_port_card_num(p) != kCards) return false;
        return true;
    }
    void cycle() {
        G_timeTicks.advance(1);
        fpga.fpga_manage_deal();
    }
    // Maps one port; the ticks it took.
    uint32_t mapPort(int port) {
        fpga_manage::JobRequest r;
        r.kind = fpga_manage::kJobSmartMapping;
        r.layout.port = static_cast<uint8_t>(port);
        r.layout.route = 1;
        r.layout.rows = 8;
        r.layout.columns = 8;
        r.layout.width = 128;
        r.layout.height = 128;
        if (!fpga.start_job(r)) return 0;
        uint32_t ticks = 0;
        while (fpga.job_active() && ticks < 100000) {
            cycle();
            ++ticks;
        }
        return ticks;
    }
    // One bare exchange: a position frame out, the card's answer read.
    void exchange(int card) {
        g_send_para[8] = static_cast<uint8_t>(card);
        uint8_t frame[32];
        fpga.rcv_card_cmd_create(frame, 0);
        fpga.job_reply = 0;
        fpga.Send_to_port(frame, 23, 0, 0);
        for (int i = 0; i < 16 && !fpga.job_reply; ++i) fpga.reg_IRQ_Dealwith(0, 0);
    }

    QTemporaryDir dir_;
    hal::sim::SimBoard* board = nullptr;
    fpga_manage& fpga = *fpga_manage::pInstance();
    bool ok = false;
};

void BM_SmartMapping4Ports64Cards(benchmark::State& state) {
    Board b;
    if (!b.ok) {
        state.SkipWithError("sending card did not come up with its cards");
        return;
    }
    // The reference: as many bare exchanges as the mapping has frames.
    const int frames = kPorts * (kCards + 1);  // a position each, one adopt frame a port
    auto start = Clock::now();
    for (int i = 0; i < frames; ++i) b.exchange(i % kCards);
    const double exchangeSeconds = std::chrono::duration<double>(Clock::now() - start).count();

    uint64_t sent = 0;
    uint64_t ticks = 0;
    double mappingSeconds = 0;
    for (auto _ : state) {
        const uint64_t before = b.board->fpga().counters().framesSent;
        auto t0 = Clock::now();
        for (int p = 0; p < kPorts; ++p) ticks += b.mapPort(p);
        mappingSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        sent += b.board->fpga().counters().framesSent - before;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["frames"] = static_cast<double>(sent) / n;
    state.counters["ticks"] = static_cast<double>(ticks) / n;
    state.counters["ticks_per_frame"] = static_cast<double>(ticks) / static_cast<double>(sent);
    state.counters["us_per_frame"] = 1e6 * mappingSeconds / static_cast<double>(sent);
    state.counters["bare_exchange_us"] = 1e6 * exchangeSeconds / frames;
    state.counters["ratio_per_frame"] =
        (mappingSeconds / static_cast<double>(sent)) / (exchangeSeconds / frames);
}
BENCHMARK(BM_SmartMapping4Ports64Cards)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
