// The upgrade from a USB stick on the simulated board: what reaches the
// flashes and the application file, and what never does.
#include "ledout/usb_upgrade.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "common/osd_font.h"
#include "common/upgrade_package.h"
#include "core/atomic_file.h"
#include "core/update_indication.h"
#include "hal/sim/fpga_configuration.h"
#include "hal/sim/memory_flash.h"
#include "ledout/usb_upgrade_run.h"
#include "tests/ledout/led_fixture.h"

namespace {

using namespace UpgradePackage;
using Bytes = std::vector<uint8_t>;

// The simulated FPGA's own version: registers 28..31 = 3, 0x02, 0x01, 0x20.
const Version kInstalledFpga{20, 1, 2, 0, 0, 3};
const Version kNewFpga{24, 12, 13, 0, 0, 5};

Bytes simConfiguration(const Version& v, size_t size) {
    // Packs a two-digit number as BCD. For example, 24 becomes (2 << 4) | 4 = 0x24.
    auto bcd = [](uint8_t n) { return static_cast<uint8_t>((n / 10) << 4 | n % 10); };
    const uint8_t regs[4] = {v.fuc, bcd(v.date), bcd(v.month), bcd(v.year)};
    return hal::sim::fpga_configuration::make(regs, size);
}

Bytes pattern(size_t size, uint8_t seed) {
    Bytes b(size);
    // 7 × 256 is a multiple of 256, so i * 7 alone would repeat every 256 bytes. Adding i >> 8
    // makes each 256-byte block differ.
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 8));
    return b;
}

// Fixture: one card brought up, and the scaler flash replaced by a 32 MiB memory flash through the
// upgrade's access hooks. Font reloads are counted.
class UsbUpgradeTest : public LedTest {
protected:
    void SetUp() override {
        auto config = cards({1});
        install(config);
        ASSERT_TRUE(bringUp());
        // A single space names the stick's root folder, as folderOf(" ") shows.
        g_usb_grade_path = " ";
        g_app_reset_flag = 0;
        g_update_status = 0;
        // Local register 43 at 0 leaves font reloading on; the font test sets it to 63.
        ram.setLocalReg(43, 0);
        scalerFlash = std::make_shared<MemoryFlash>(32u << 20);
        fontReloads = 0;
        auto flash = scalerFlash;
        ScalerFlashAccess& access = fpga.usbUpgrade().scaler;
        access.erase = [flash](uint32_t sector, uint32_t count, int kind) {
            // The sector argument is in 4096-byte units, and kind chooses the unit size: 0 for 4
            // KiB, 1 for 32 KiB, anything else 64 KiB. For example, erase(16, 2, 1) clears 64 KiB
            // from 0x10000.
            flash->erase(sector * 4096, count * (kind == 0 ? 4096 : kind == 1 ? 32768 : 65536));
            return 0;
        };
        access.write = [this, flash](uint32_t address, uint32_t length, const uint8_t* data) {
            flash->program(address, data, length);
            // With scalerDropsBits set, each write also programs a zero byte at its start, so the
            // read-back no longer matches.
            if (scalerDropsBits) flash->program(address, Bytes(1, 0).data(), 1);
            return 0;
        };
        access.read = [flash](uint32_t address, uint32_t length, uint8_t* out) {
            flash->read(address, length, out);
            return 0;
        };
        access.reloadFont = [this] { ++fontReloads; };
        // The running application, whose contents show whether an upgrade replaced it.
        writeFile("/data/app/kelR27N", "the running application");
    }
    void TearDown() override {
        // The fault injector is cleared first, so a write failure set by one test cannot reach the
        // next.
        AtomicFile::setFaultInjector(nullptr);
        g_app_reset_flag = 0;
        g_usb_grade = 0;
        UpdateIndication::end();
        LedTest::TearDown();
    }

    QString stick() const { return dir.path() + "/mnt/usb1/"; }
    void writeFile(const QString& absolute, const QByteArray& data) {
        const QString path = Paths::map(absolute);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }
    void putOnStick(const QString& name, const Bytes& package) {
        writeFile("/mnt/usb1/" + name, QByteArray(reinterpret_cast<const char*>(package.data()),
                                                  static_cast<int>(package.size())));
    }
    QByteArray readFile(const QString& absolute) {
        QFile f(Paths::map(absolute));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    // Runs the upgrade through its steps as the manager thread does.
    void upgrade() {
        ASSERT_TRUE(UsbUpgrade::start());
        // At most eight manager steps, and the upgrade must have cleared g_usb_grade by then.
        for (int step = 0; step < 8 && g_usb_grade; ++step) fpga.usb_upgrade_manage_deal();
        ASSERT_EQ(g_usb_grade.load(), 0);
    }
    Bytes flashA(uint32_t address, size_t length) {
        Bytes b(length);
        board->fpgaFlash(0).peek(address, b.data(), length);
        return b;
    }
    // Erased flash reads as all 0xFF.
    bool blank(const Bytes& b) {
        return std::all_of(b.begin(), b.end(), [](uint8_t v) { return v == 0xFF; });
    }
    QString messages() { return UsbUpgrade::progress().messages.join(" | "); }

    std::shared_ptr<MemoryFlash> scalerFlash;
    bool scalerDropsBits = false;
    int fontReloads = 0;
};

// As long as at least 32 KiB remains, a block (kind 1) is erased; the rest is covered by 4 KiB
// sectors (kind 0), rounded up. For example, 0x9000 takes one block and one sector, while 0x7001
// takes eight sectors.
TEST(UsbUpgradeRule, ErasesBlocksWhereTheyFitAndSectorsElsewhere) {
    struct Case {
        uint32_t length;
        std::vector<std::pair<uint32_t, int>> steps;
    } cases[] = {
        {0x1000, {{0, 0}}},
        {0x9000, {{0, 1}, {0x8000, 0}}},
        {0x8000, {{0, 1}}},
        {0x7001,
         {{0, 0},
          {0x1000, 0},
          {0x2000, 0},
          {0x3000, 0},
          {0x4000, 0},
          {0x5000, 0},
          {0x6000, 0},
          {0x7000, 0}}},
        {0x10001, {{0, 1}, {0x8000, 1}, {0x10000, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::vector<std::pair<uint32_t, int>> got;
        for (auto s : UsbUpgradeJob::eraseRule(c.length)) got.push_back({s.offset, s.kind});
        EXPECT_EQ(got, c.steps);
    }
}

TEST_F(UsbUpgradeTest, PackagesAreTheRegularFilesWithAnExactSuffix) {
    putOnStick("a.KEL", {1});
    putOnStick("b.kel", {1});
    putOnStick("c.KELZK", {1});
    putOnStick("d.KEL.txt", {1});
    QDir().mkpath(stick() + "x.KEL");
    QFile::link(stick() + "a.KEL", stick() + "link.KEL");
    // Only regular files ending in exactly .KEL or .KELZK are found. Lower case, longer suffixes,
    // directories and links are passed over. A folder name that climbs out of the stick is refused
    // with an empty path.
    QStringList found = UsbUpgrade::packagesIn(UsbUpgrade::folderOf(" "));
    found.sort();
    EXPECT_EQ(found, QStringList({stick() + "a.KEL", stick() + "c.KELZK"}));
    EXPECT_EQ(UsbUpgrade::folderOf("KEL-R9"), stick() + "KEL-R9");
    EXPECT_EQ(UsbUpgrade::folderOf("../data"), QString());
}

// A versioned release whose FPGA version is already installed leaves the flash unchanged and the
// FPGA running.
TEST_F(UsbUpgradeTest, AVersionedReleaseSkipsTheInstalledFpgaImage) {
    putOnStick("same.KEL",
               build(kVersionedRelease,
                     {{FpgaA, kInstalledFpga,
                       fpgaChild(simConfiguration(kInstalledFpga, 0x9000), kInstalledFpga)}}));
    const Bytes before = flashA(0, 0x9000);
    upgrade();
    EXPECT_EQ(flashA(0, 0x9000), before);
    EXPECT_FALSE(board->fpga(0).inReset());
    EXPECT_FALSE(UsbUpgrade::progress().failed) << messages().toStdString();
    EXPECT_TRUE(messages().contains("already installed"));
}

TEST_F(UsbUpgradeTest, ANewFpgaImageIsWrittenReadBackAndLoaded) {
    // Data beyond the image must survive the erase.
    const Bytes image = simConfiguration(kNewFpga, 0x9000);
    putOnStick("new.KEL",
               build(kVersionedRelease, {{FpgaA, kNewFpga, fpgaChild(image, kNewFpga)}}));
    upgrade();
    EXPECT_EQ(flashA(0, image.size()), image);
    EXPECT_TRUE(blank(flashA(0x9000, 0x1000)));
    // The new image is loaded by holding the FPGA in reset. The application file stays as it was.
    EXPECT_TRUE(board->fpga(0).inReset());
    EXPECT_EQ(readFile("/data/app/kelR27N"), "the running application");
    // The bring-up starts the new logic, which shows its version.
    ASSERT_TRUE(bringUp());
    uint8_t year = 0, fuc = 0;
    fpga_manage::read_fpga_register(31, &year, 0);
    fpga_manage::read_fpga_register(28, &fuc, 0);
    EXPECT_EQ(year, 0x24);
    EXPECT_EQ(fuc, 5);
}

// Entries for other models of the range are passed over without a flush or
// a wait each: the image beside them goes in at once.
TEST_F(UsbUpgradeTest, EntriesForOtherModelsAreSkippedWithoutHoldingTheUpgrade) {
    const Bytes image = simConfiguration(kNewFpga, 0x2000);
    // All entries but the last are for a type the box does not install.
    std::vector<Child> children(kMaxEntries - 1, Child{99, {}, {1}});
    children.push_back({FpgaA, kNewFpga, fpgaChild(image, kNewFpga)});
    putOnStick("mixed.KEL", build(kVersionedRelease, children));
    QElapsedTimer timer;
    timer.start();
    upgrade();
    const qint64 ms = timer.elapsed();
    std::printf("[ figures ] %d entries, %d of them skipped: %lld ms\n", int(kMaxEntries),
                int(kMaxEntries) - 1, ms);
    EXPECT_EQ(flashA(0, image.size()), image);
    EXPECT_FALSE(UsbUpgrade::progress().failed) << messages().toStdString();
    EXPECT_TRUE(messages().contains("not for this box, skipped")) << messages().toStdString();
    EXPECT_LT(ms, 2000);  // a flush and 100 ms for each would be over 3 s
}

// A package of type 0x00 writes every image, even the FPGA A one at the installed version, and
// replaces the application.
TEST_F(UsbUpgradeTest, PublishingEverythingRewritesEveryImageAndRestartsWithTheNewApplication) {
    const Bytes app = pattern(200000, 1);
    const Bytes fpgaB = simConfiguration(kInstalledFpga, 0x4000);
    const Bytes font = OsdFont::build(0, 0x20, 100, pattern(12800, 3));
    putOnStick("all.KELZK",
               build(0x00, {{Application, UsbUpgradeJob::kAppVersion, app},
                            {FpgaA, kInstalledFpga,
                             fpgaChild(simConfiguration(kInstalledFpga, 0x9000), kInstalledFpga)},
                            {FpgaB, kInstalledFpga, fpgaChild(fpgaB, kInstalledFpga)},
                            {Font, Version{}, font}}));
    upgrade();
    EXPECT_FALSE(UsbUpgrade::progress().failed) << messages().toStdString();
    EXPECT_EQ(readFile("/data/app/kelR27N"),
              QByteArray(reinterpret_cast<const char*>(app.data()), static_cast<int>(app.size())));
    // The temporary kelR27N2 must be gone once the application is in place.
    EXPECT_FALSE(QFile::exists(Paths::map("/data/app/kelR27N2")));
    EXPECT_EQ(g_app_reset_flag.load(), 1);  // the new application runs after the reboot
    EXPECT_FALSE(blank(flashA(0, 0x9000)));
    Bytes b(fpgaB.size());
    board->fpgaFlash(1).peek(0, b.data(), b.size());
    EXPECT_EQ(b, fpgaB);
    Bytes placed(font.size());
    // Font id 0 lands at 0x010000 in the scaler flash, and the font test's id 1 lands at 0x410000.
    scalerFlash->read(0x010000, static_cast<uint32_t>(font.size()), placed.data());
    EXPECT_EQ(placed, font);
    // The box restarts: nothing is reset or reloaded before.
    EXPECT_FALSE(board->fpga(0).inReset());
    EXPECT_EQ(fontReloads, 0);
    QFile loader(Paths::map("/data/configs/led_load_config.ini"));
    ASSERT_TRUE(loader.open(QIODevice::ReadOnly));
    EXPECT_TRUE(loader.readAll().contains("kelR27N -platform linuxfb"));
}

TEST_F(UsbUpgradeTest, AFontIsWrittenAtItsPlaceAndReloadedUnlessSwitchedOff) {
    const Bytes font = OsdFont::build(1, 0x40, 16, pattern(8192, 9));
    putOnStick("font.KEL", build(kVersionedRelease, {{Font, Version{}, font}}));
    upgrade();
    Bytes placed(font.size());
    scalerFlash->read(0x410000, static_cast<uint32_t>(font.size()), placed.data());
    EXPECT_EQ(placed, font);
    EXPECT_EQ(fontReloads, 1);

    // The area is erased, then the upgrade runs again with register 43 at 63. The area must stay
    // blank and the reload count stay 1.
    scalerFlash->erase(0x410000, 0x10000);
    ram.setLocalReg(43, 63);
    upgrade();
    scalerFlash->read(0x410000, 16, placed.data());
    EXPECT_TRUE(blank(Bytes(placed.begin(), placed.begin() + 16)));
    EXPECT_EQ(fontReloads, 1);
}

// Each package is refused whole: nothing of it reaches a flash or a file.
TEST_F(UsbUpgradeTest, MalformedPackagesAreRefusedWithNothingWritten) {
    const Bytes app = pattern(1000, 5);
    const Bytes good =
        build(0x00, {{Application, kNewFpga, app},
                     {FpgaA, kNewFpga, fpgaChild(simConfiguration(kNewFpga, 0x2000), kNewFpga)}});
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        Bytes p = good;
        std::copy(bytes.begin(), bytes.end(), p.begin() + static_cast<long>(at));
        return p;
    };
    // fpgaEntry is the second directory entry. fpgaHeader is where the FPGA child starts, after
    // both entries and the application bytes.
    const size_t fpgaEntry = kHeaderSize + kEntrySize;
    const size_t fpgaHeader = kHeaderSize + 2 * kEntrySize + app.size();
    struct Case {
        const char* name;
        Bytes package;
        const char* says;
    } cases[] = {
        {"header cut", Bytes(good.begin(), good.begin() + 30), "shorter than its header"},
        {"entries cut", Bytes(good.begin(), good.begin() + 60), "pass its end"},
        {"package cut", Bytes(good.begin(), good.end() - 1), "passes the end"},
        {"entry points past the end", patched(fpgaEntry + 5, {0xF0, 0xFF, 0xFF, 0x00}),
         "passes the end"},
        {"application above the buffer",
         build(0x00, {{Application, kNewFpga, Bytes(UsbUpgradeJob::kWorkBufferSize + 1, 1)}}),
         "larger than the work buffer"},
        {"FPGA header longer than its child", patched(fpgaHeader + 31, {0x01, 0x20, 0x00, 0x00}),
         "its image header gives"},
        {"FPGA header empty", patched(fpgaHeader + 31, {0, 0, 0, 0}), "holds no configuration"},
        {"child count huge", patched(47, {0xFF, 0xFF}), "more entries"},
        {"more entries than a package holds",
         build(0x00, std::vector<Child>(64, Child{99, {}, {1}})), "more entries"},
        {"nothing the box installs", build(0x00, {{99, {}, {1, 2, 3}}, {11, {}, {4}}}),
         "nothing this box installs"},
    };
    // The flash is captured once, and every case must leave it exactly as it was.
    const Bytes flashBefore = flashA(0, 0x2000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(stick()).removeRecursively();
        putOnStick("bad.KEL", c.package);
        upgrade();
        EXPECT_TRUE(UsbUpgrade::progress().failed);
        EXPECT_TRUE(messages().contains(c.says)) << messages().toStdString();
        EXPECT_EQ(flashA(0, 0x2000), flashBefore);
        EXPECT_EQ(readFile("/data/app/kelR27N"), "the running application");
        EXPECT_FALSE(QFile::exists(Paths::map("/data/app/kelR27N2")));
        EXPECT_EQ(g_app_reset_flag.load(), 0);
        EXPECT_FALSE(board->fpga(0).inReset());
    }
}

TEST_F(UsbUpgradeTest, AFlashThatDoesNotReadBackIsReportedAndItsFpgaNotRestarted) {
    // failVerify makes FPGA A's flash read back wrong. The upgrade must report this and keep the
    // FPGA out of reset.
    hal::sim::FlashBehaviour failing = cards({1}).flash;
    failing.failVerify = true;
    board->fpgaFlash(0).setBehaviour(failing);
    putOnStick("new.KEL",
               build(kVersionedRelease,
                     {{FpgaA, kNewFpga, fpgaChild(simConfiguration(kNewFpga, 0x9000), kNewFpga)}}));
    upgrade();
    EXPECT_TRUE(UsbUpgrade::progress().failed);
    EXPECT_TRUE(messages().contains("does not read back right")) << messages().toStdString();
    EXPECT_FALSE(board->fpga(0).inReset());
}

TEST_F(UsbUpgradeTest, AFontThatDoesNotReadBackIsNotReloaded) {
    // Each scaler write then drops bits, so the font's read-back fails and no reload may follow.
    scalerDropsBits = true;
    putOnStick("font.KEL", build(kVersionedRelease,
                                 {{Font, Version{}, OsdFont::build(1, 0x20, 4, pattern(512, 1))}}));
    upgrade();
    EXPECT_TRUE(UsbUpgrade::progress().failed);
    EXPECT_EQ(fontReloads, 0);
}

TEST_F(UsbUpgradeTest, APowerCutWhileTheApplicationIsWrittenLeavesTheRunningOne) {
    // Only the write step of the temporary kelR27N2 fails, with EIO. Every other file operation
    // goes through.
    AtomicFile::setFaultInjector([](const QString& path, AtomicFile::Step step) {
        return path.endsWith("kelR27N2") && step == AtomicFile::Step::Write ? EIO : 0;
    });
    putOnStick("app.KEL", build(0x00, {{Application, kNewFpga, pattern(300000, 2)}}));
    upgrade();
    EXPECT_TRUE(UsbUpgrade::progress().failed);
    EXPECT_EQ(readFile("/data/app/kelR27N"), "the running application");
    EXPECT_FALSE(QFile::exists(Paths::map("/data/app/kelR27N2")));
    EXPECT_EQ(g_app_reset_flag.load(), 0);
}

// The stick pulled while an FPGA image is programmed: the image was read
// whole before its flash was erased, so it is finished and started; the
// rest of the package is left as it was.
TEST_F(UsbUpgradeTest, AStickPulledDuringTheUpgradeFinishesTheImageAndStopsThere) {
    hal::sim::FlashBehaviour slow = cards({1}).flash;
    // Each page takes 200 µs to program, which leaves time to pull the stick while a 1 MiB image
    // is written.
    slow.pageProgramUs = 200;  // time to pull the stick half-way
    board->fpgaFlash(0).setBehaviour(slow);
    const Bytes image = simConfiguration(kNewFpga, 1 << 20);
    putOnStick("big.KEL",
               build(kVersionedRelease,
                     {{FpgaA, kNewFpga, fpgaChild(image, kNewFpga)},
                      {Font, Version{}, OsdFont::build(1, 0x40, 16, pattern(8192, 9))}}));
    std::atomic<bool> pulled{false};
    // The thread waits for the first programmed bytes, then renames the stick folder so its path
    // no longer exists.
    std::thread user([&] {
        while (board->fpgaFlash(0).counters().bytesProgrammed == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        pulled = QDir().rename(stick(), dir.path() + "/pulled-stick");
    });
    upgrade();
    user.join();
    ASSERT_TRUE(pulled);
    EXPECT_TRUE(flashA(0, image.size()) == image) << "the image was not written whole";
    EXPECT_TRUE(board->fpga(0).inReset());  // the bring-up starts the new logic
    EXPECT_TRUE(UsbUpgrade::progress().failed);
    EXPECT_TRUE(messages().contains("stick was pulled")) << messages().toStdString();
    Bytes font(16);
    scalerFlash->read(0x410000, 16, font.data());
    // The font after the image was never written, so its area stays blank and nothing is reloaded.
    EXPECT_TRUE(blank(font));
    EXPECT_EQ(fontReloads, 0);
}

}  // namespace

namespace {

// The upgrade and a receiving-card job share the manager thread and the job
// descriptor: one waits for the other, and the page is told why.
TEST_F(UsbUpgradeTest, AnUpgradeAndAReceivingCardJobNeverRunTogether) {
    putOnStick("new.KEL", build(kVersionedRelease,
                                {{Font, Version{}, OsdFont::build(1, 0x20, 1, Bytes(128))}}));
    fpga_manage::JobRequest save;
    save.kind = fpga_manage::kJobSave;
    // While a save job holds the manager, the upgrade refuses to start and says why. Once the job
    // ends, the roles swap: a running upgrade refuses the job until g_usb_grade clears.
    ASSERT_TRUE(fpga.start_job(save));
    EXPECT_FALSE(UsbUpgrade::start());
    EXPECT_EQ(g_usb_grade.load(), 0);
    EXPECT_TRUE(messages().contains("receiving-card job")) << messages().toStdString();
    for (int i = 0; i < 5000 && fpga.job_active(); ++i) run(1);
    ASSERT_FALSE(fpga.job_active());

    ASSERT_TRUE(UsbUpgrade::start());
    EXPECT_FALSE(fpga.start_job(save));
    while (g_usb_grade) fpga.usb_upgrade_manage_deal();
    EXPECT_TRUE(fpga.start_job(save));
    for (int i = 0; i < 5000 && fpga.job_active(); ++i) run(1);
}

}  // namespace
