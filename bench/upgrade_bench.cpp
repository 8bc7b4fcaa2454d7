// The USB upgrade of an 8 MiB FPGA image on the simulated board, against the
// time the same bytes take on the SPI wire at the link's 10 MHz.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

#include "common/upgrade_package.h"
#include "core/global.h"
#include "core/kelrampara.h"
#include "core/paths.h"
#include "hal/sim/fpga_configuration.h"
#include "hal/sim/sim_board.h"
#include "hal/sim/spi_nor_flash.h"
#include "ledout/fpga_manage.h"
#include "ledout/usb_upgrade.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kSpiHz = 10e6;
// 8 << 20 is 8,388,608 bytes, exactly the default Limits::fpgaFlashSize of 0x800000, so the image
// is the largest FPGA configuration that check accepts under the default limits.
constexpr uint32_t kImage = 8u << 20;

void BM_UsbUpgrade8MiBFpgaImage(benchmark::State& state) {
    g_debugSwitch = 0;
    QTemporaryDir dir;
    // Data paths resolve under the temporary folder, which is deleted when `dir` goes out of scope
    // at the end of the function; the package file below is written under this root, in mnt/usb1.
    Paths::setRoot(dir.path());
    // The flash's own erase and program times stay those of the board file.
    auto b = std::make_unique<hal::sim::SimBoard>(hal::sim::BoardConfig::builtIn(),
                                                  (dir.path() + "/sim").toStdString());
    // The raw pointer is taken before ownership moves into hal::setBoard and stays valid until
    // setBoard(nullptr) at the end.
    hal::sim::SimBoard* board = b.get();
    hal::setBoard(std::move(b));
    fpga_manage& fpga = *fpga_manage::pInstance();
    fpga.resetState();

    const UpgradePackage::Version v{24, 12, 13, 0, 0, 5};
    const uint8_t regs[4] = {5, 0x13, 0x12, 0x24};
    // Publish type 0x00 is not kVersionedRelease, so per the package format every image is
    // written, even when the installed version already matches.
    const auto package = UpgradePackage::build(
        0x00, {{UpgradePackage::FpgaA, v,
                UpgradePackage::fpgaChild(hal::sim::fpga_configuration::make(regs, kImage), v)}});
    QDir().mkpath(dir.path() + "/mnt/usb1");
    QFile f(dir.path() + "/mnt/usb1/fpga.KEL");
    f.open(QIODevice::WriteOnly);
    f.write(reinterpret_cast<const char*>(package.data()), static_cast<qint64>(package.size()));
    f.close();
    g_usb_grade_path = " ";

    double seconds = 0;
    uint64_t busBytes = 0;
    // With Iterations(1) the body runs once, so seconds and busBytes hold that single upgrade.
    for (auto _ : state) {
        // Resetting first makes bytesMoved count only the bytes this upgrade moves on the flash.
        board->fpgaFlash(0).resetCounters();
        const auto t0 = Clock::now();
        // The next line pumps usb_upgrade_manage_deal in this thread until g_usb_grade drops, so
        // the measured time spans the whole upgrade.
        UsbUpgrade::start();
        while (g_usb_grade) fpga.usb_upgrade_manage_deal();
        seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        busBytes = board->fpgaFlash(0).counters().bytesMoved;
        // A failed run is flagged, but the counters below are still filled in from it.
        if (UsbUpgrade::progress().failed) state.SkipWithError("the upgrade failed");
    }
    // 8,388,608 bytes × 8 bits / 10,000,000 Hz gives about 6.71 s of pure wire time.
    const double wire = kImage * 8.0 / kSpiHz;
    state.counters["upgrade_s"] = seconds;
    state.counters["image_wire_s_at_10MHz"] = wire;
    // A value above 1 means the upgrade took longer than the image alone needs on the wire.
    state.counters["upgrade_per_wire_time"] = seconds / wire;
    // A value of 1.0 means the flash moved exactly one image's worth of bytes.
    state.counters["bus_bytes_per_image_byte"] = static_cast<double>(busBytes) / kImage;
    state.counters["bus_wire_s_at_10MHz"] = static_cast<double>(busBytes) * 8.0 / kSpiHz;
    // The board is released while the temporary folder it uses still exists.
    hal::setBoard(nullptr);
}
BENCHMARK(BM_UsbUpgrade8MiBFpgaImage)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
