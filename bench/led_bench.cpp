// The sending card on the simulated board: card search cost per full search
// of the six ports, the pass-through round trip over TCP, and the flash link's
// overhead for a 1 MiB write.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "app/fpga_pass_through.h"
#include "core/global.h"
#include "core/kelrampara.h"
#include "core/paths.h"
#include "hal/sim/fpga_model.h"
#include "hal/sim/sim_board.h"
#include "hal/sim/spi_nor_flash.h"
#include "ledout/fpga_manage.h"
#include "tools/kelctl/client.h"
#include "transport/network_manage.h"

namespace {

using Clock = std::chrono::steady_clock;

// A simulated board with `cards` receiving cards on each of the six ports and
// the sending card brought up by driving the manager's cycles.
class Bench {
public:
    explicit Bench(int cards) {
        g_debugSwitch = 0;
        Paths::setRoot(dir_.path());
        hal::sim::BoardConfig config = hal::sim::BoardConfig::builtIn();
        config.outputs.clear();
        for (int p = 0; p < 6; ++p) config.outputs.push_back({p, cards, hal::sim::CardFaults{}});
        auto b = std::make_unique<hal::sim::SimBoard>(config, (dir_.path() + "/sim").toStdString());
        board = b.get();
        hal::setBoard(std::move(b));
        fpga.resetState();
        G_timeTicks.hold(1000);  // one manager cycle per tick below
        KelRamPara::pInstance()->set(ImageMap::kLedWidth, 1920);
        KelRamPara::pInstance()->set(ImageMap::kLedHeight, 1080);
        for (int i = 0; i < 3000 && !fpga.get_fpga_status(); ++i) {
            G_timeTicks.advance(1);
            fpga.fpga_manage_deal();
        }
        ok = fpga.get_fpga_status() == 1;
    }
    ~Bench() { hal::setBoard(nullptr); }

    // One search pass and the reading of every answer it brought.
    void pass() {
        g_change.search_request = 1;
        fpga.Search_Card_Cmd();
        for (int i = 0; i < 8; ++i) fpga.reg_IRQ_Dealwith(0, 0);
    }

    QTemporaryDir dir_;
    hal::sim::SimBoard* board = nullptr;
    fpga_manage& fpga = *fpga_manage::pInstance();
    bool ok = false;
};

void BM_FullCardSearch(benchmark::State& state) {
    Bench bench(static_cast<int>(state.range(0)));
    if (!bench.ok) {
        state.SkipWithError("sending card did not come up");
        return;
    }
    uint64_t transactions = 0;
    for (auto _ : state) {
        bench.board->fpga().resetCounters();
        // Odd and even passes: together they search every port of every pair.
        bench.pass();
        bench.pass();
        transactions += bench.board->fpga().counters().transactions;
    }
    state.counters["spi_transactions"] =
        benchmark::Counter(static_cast<double>(transactions) / state.iterations());
    state.counters["cards_port5"] = bench.fpga.get_port_card_num(5);
}
BENCHMARK(BM_FullCardSearch)->Arg(0)->Arg(1)->Arg(4094)->Unit(benchmark::kMicrosecond);

// Arg 0: one card on port 2; arg 1: every card of every port, merged answer.
void BM_PassThroughRoundTrip(benchmark::State& state) {
    bool all = state.range(0) == 1;
    Bench bench(4);
    if (all) {
        // The merge waits for every port with cards: the counts must be known.
        bench.pass();
        bench.pass();
    }
    networkManage::Options o;
    o.listenAddress = "127.0.0.1";
    o.port = 0;
    networkManage net(o, FpgaPassThrough::instance());
    net.initialize();
    kelctl::Client client;
    if (!bench.ok || client.connect("127.0.0.1", net.port(), 2000) != kelctl::Status::Ok) {
        state.SkipWithError("no link");
        return;
    }
    std::vector<uint8_t> wire = kelctl::encodeRequest(
        kelctl::passThroughBody(all ? -1 : 2, all ? -1 : 3, 0xA0, {9, 0xFF, 1, 0x5A}));
    std::vector<double> ms;
    std::vector<uint8_t> answer;
    for (auto _ : state) {
        auto t0 = Clock::now();
        if (client.sendRaw(wire.data(), wire.size()) != kelctl::Status::Ok ||
            client.receiveFrame(answer, 2000) != kelctl::Status::Ok) {
            state.SkipWithError("no answer");
            break;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    net.stop();
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["tick_ms"] = 10;
}
BENCHMARK(BM_PassThroughRoundTrip)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FlashWrite1MiB(benchmark::State& state) {
    Bench bench(0);
    fpga_drv& drv = *bench.fpga.drv();
    constexpr uint32_t kSize = 1u << 20;
    std::vector<uint8_t> data(4 + kSize);
    double ratio = 0;
    for (auto _ : state) {
        state.PauseTiming();
        drv.FPGA_SPI_FLASH_VBYONE_ERASE(2, 0x100, 2, kSize / 0x10000);
        for (size_t i = 4; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31);
        bench.board->fpgaFlash(0).resetCounters();
        state.ResumeTiming();
        drv.FPGA_SPI_FLASH_VBYONE_WRITE(2, 0x100000, data.data(), kSize);
        auto c = bench.board->fpgaFlash(0).counters();
        ratio = static_cast<double>(c.bytesProgrammed) / static_cast<double>(c.bytesMoved);
        state.counters["status_reads"] = static_cast<double>(c.statusReads);
    }
    state.counters["programmed_per_spi_byte"] = ratio;
}
BENCHMARK(BM_FlashWrite1MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
