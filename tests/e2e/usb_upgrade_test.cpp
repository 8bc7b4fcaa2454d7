// A USB-stick upgrade of the running application on the simulated board,
// driven by a user's actions only: a package built with the PC tool, the
// stick plugged with the tool, the update confirmed with the panel keys.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "common/upgrade_package.h"
#include "hal/sim/fpga_configuration.h"
#include "tests/e2e/running_app.h"

using namespace e2e;

namespace {

// The update window's chip icon: blue where the page below is dark.
int bluePixelsOfTheUpdateWindow(const QImage& shot) {
    int blue = 0;
    for (int y = 144; y < 192 && y < shot.height(); ++y)
        for (int x = 136; x < 184 && x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.blue() > 200 && c.red() < 120) ++blue;
        }
    return blue;
}

using Bytes = std::vector<uint8_t>;
const UpgradePackage::Version kNewFpga{24, 12, 13, 0, 0, 5};

// A configuration the simulated FPGA runs, with kNewFpga's version.
Bytes newFpgaConfiguration(size_t size) {
    const uint8_t regs[4] = {5, 0x13, 0x12, 0x24};  // fuc, then date, month, year in BCD
    return hal::sim::fpga_configuration::make(regs, size);
}

class UsbApp : public RunningApp {
protected:
    std::string sim() { return dir.path().toStdString() + "/sim"; }
    // The stick's upgrade folder (the setting's "KEL-R9").
    QString stickFolder() { return dir.path() + "/mnt/usb1/KEL-R9"; }
    QByteArray flashA() { return boardFile(dir.path() + "/sim/fpga-flash-a.bin"); }
    // The flash as the board holds it before an upgrade: its file is made on
    // first use (the bring-up), which may come after the control port answers.
    QByteArray flashMade() {
        waitFor([&] { return !flashA().isEmpty(); });
        return flashA();
    }
    static bool writeFile(const QString& path, const Bytes& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) &&
               f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) ==
                   qint64(bytes.size());
    }
    void keys(const std::string& names) {
        std::string out;
        ASSERT_EQ(kelctl("key --sim " + sim() + " " + names, out), 0) << out;
    }
    void usb(const char* what) {
        std::string out;
        ASSERT_EQ(kelctl("usb --sim " + sim() + " " + what, out), 0) << out;
    }
    // From the home screen to the USB update page, as a user goes there;
    // nothing is confirmed yet.
    void openUsbUpdatePage() {
        auto settled = [&] { return panelSettled(client); };
        QImage shot = settled();
        keys("ok");
        ASSERT_TRUE(waitFor([&] { return panelShot(client) != shot; })) << appLog();
        keys("right right right");
        shot = settled();
        keys("ok");
        ASSERT_TRUE(waitFor([&] { return panelShot(client) != shot; }));
        keys("right right right ok right right ok");
        shot = settled();
        ASSERT_EQ(bluePixelsOfTheUpdateWindow(shot), 0);
    }
    // Update, asked once more, confirmed.
    void confirmUpdate() { keys("right ok ok"); }
    // The sending card's thread takes the upgrade up once its bring-up is
    // through, which a sanitizer build under load takes its time over: the
    // waits for the end are long.
    bool upgradeOver() { return appLog().find("downing over") != std::string::npos; }
};

TEST_F(UsbApp, AStickPackageConfirmedOnThePanelUpgradesTheFpgaAndTheApplication) {
    // Slow programming, so that the upgrade lasts long enough to be seen.
    stop();
    QDir().mkpath(dir.path() + "/sim");
    QFile board(dir.path() + "/sim/board.json");
    ASSERT_TRUE(board.open(QIODevice::WriteOnly));
    board.write(R"({"flash": {"pageProgramUs": 400}})");
    board.close();
    ASSERT_TRUE(launch()) << appLog();

    const QString root = dir.path();
    QFile app(root + "/new-app.bin");
    ASSERT_TRUE(app.open(QIODevice::WriteOnly));
    const QByteArray newApp = QByteArray("the new application ").repeated(5000);
    app.write(newApp);
    app.close();
    ASSERT_TRUE(QDir().mkpath(root + "/mnt/usb1/KEL-R9"));
    std::string said;
    ASSERT_EQ(kelctl("pack --out " + root.toStdString() + "/mnt/usb1/KEL-R9/R9.KEL --app " +
                         root.toStdString() + "/new-app.bin --app-version 24.12.13.11.2.1" +
                         " --fpga-a @sim --fpga-a-version 24.12.13.0.0.5",
                     said),
              0)
        << said;
    usb("plug");

    // Home screen, main window, settings, communication, USB update.
    openUsbUpdatePage();
    confirmUpdate();
    EXPECT_TRUE(waitFor([&] { return bluePixelsOfTheUpdateWindow(panelShot(client)) > 100; }))
        << "no update window\n"
        << appLog();
    ASSERT_TRUE(waitFor([&] { return upgradeOver(); }, 60)) << appLog();
    EXPECT_EQ(appLog().find("refused"), std::string::npos) << appLog();

    // The new configuration is in FPGA A's flash, the new application in
    // place, and the box restarts to run it.
    QFile flash(root + "/sim/fpga-flash-a.bin");
    ASSERT_TRUE(flash.open(QIODevice::ReadOnly));
    EXPECT_TRUE(flash.read(12).startsWith("SIMFPGA"));
    QFile installed(root + "/data/app/kelR27N");
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    EXPECT_EQ(installed.readAll(), newApp);
    EXPECT_FALSE(QFile::exists(root + "/data/app/kelR27N2"));
    EXPECT_TRUE(waitFor([&] {
        QFile shell(root + "/sim/shell.log");
        return shell.open(QIODevice::ReadOnly) && shell.readAll().contains("reboot");
    }));
    EXPECT_TRUE(waitFor([&] { return bluePixelsOfTheUpdateWindow(panelShot(client)) == 0; }));

    // After the restart the FPGA comes up from its new configuration.
    stop();
    ASSERT_TRUE(launch()) << appLog();
    uint8_t year = 0;
    kelctl::Client fpgaA;
    ASSERT_EQ(fpgaA.connect("127.0.0.1", port, 1000), kelctl::Status::Ok);
    fpgaA.setDestination(0xF000);  // the sending card
    EXPECT_TRUE(waitFor([&] {
        return fpgaA.readRegister(31, year) == kelctl::Status::Ok && year == 0x24;
    })) << int(year);
}

// A package of a great many entries of no kind the box installs is refused
// at once: the box is not held (its keys dead) for hours.
TEST_F(UsbApp, APackageOfManyUnknownEntriesIsRefusedAtOnce) {
    std::vector<UpgradePackage::Child> children(65535, {99, {}, Bytes(1, 0x5A)});
    const Bytes package = UpgradePackage::build(UpgradePackage::kVersionedRelease, children);
    ASSERT_GT(package.size(), 1400000u);
    ASSERT_TRUE(writeFile(stickFolder() + "/many.KEL", package));
    const QByteArray flashBefore = flashMade();
    usb("plug");
    openUsbUpdatePage();
    QElapsedTimer timer;
    timer.start();
    confirmUpdate();
    ASSERT_TRUE(waitFor([&] { return upgradeOver(); }, 60)) << appLog();
    std::printf("[ figures ] 65535-entry package refused within %lld ms of the confirmation\n",
                timer.elapsed());
    EXPECT_NE(appLog().find("many.KEL refused"), std::string::npos) << appLog();
    EXPECT_TRUE(flashA() == flashBefore) << "the FPGA's flash was written";
    EXPECT_FALSE(boardFile(dir.path() + "/sim/shell.log").contains("reboot"));
}

// The stick pulled while an FPGA image is written: the image is finished
// from what was read before the flash was touched, the rest of the package
// is left, and the box runs the new configuration, whole.
TEST_F(UsbApp, AStickPulledDuringTheUpgradeLeavesNoHalfWrittenImage) {
    relaunchOnBoard(R"({"flash": {"pageProgramUs": 400}})");
    const Bytes configuration = newFpgaConfiguration(1 << 20);
    const Bytes package = UpgradePackage::build(
        UpgradePackage::kVersionedRelease,
        {{UpgradePackage::FpgaA, kNewFpga, UpgradePackage::fpgaChild(configuration, kNewFpga)},
         {UpgradePackage::Application, {24, 12, 13, 11, 2, 1}, Bytes(5000, 0x41)}});
    ASSERT_TRUE(writeFile(stickFolder() + "/R9.KEL", package));
    const QByteArray appBefore = boardFile(dir.path() + "/data/app/kelR27N");
    const QByteArray flashBefore = flashMade();
    usb("plug");
    openUsbUpdatePage();
    confirmUpdate();
    // Pulled as soon as the flash has begun to change: the whole package is
    // checked and the image read first, which a sanitizer build under load
    // takes its time over.
    ASSERT_TRUE(waitFor([&] { return flashA().left(4096) != flashBefore.left(4096); }, 60))
        << appLog();
    usb("pull");
    ASSERT_TRUE(waitFor([&] { return upgradeOver(); }, 60)) << appLog();

    const QByteArray written = flashA().left(int(configuration.size()));
    EXPECT_TRUE(written == QByteArray(reinterpret_cast<const char*>(configuration.data()),
                                      int(configuration.size())))
        << "the flash holds a half-written configuration\n"
        << appLog();
    EXPECT_NE(appLog().find("stick"), std::string::npos) << appLog();
    EXPECT_EQ(boardFile(dir.path() + "/data/app/kelR27N"), appBefore);
    EXPECT_FALSE(QFile::exists(dir.path() + "/data/app/kelR27N2"));
    kelctl::Client fpgaA;
    ASSERT_EQ(fpgaA.connect("127.0.0.1", port, 1000), kelctl::Status::Ok);
    fpgaA.setDestination(0xF000);  // the sending card
    uint8_t year = 0;
    EXPECT_TRUE(waitFor([&] {
        return fpgaA.readRegister(31, year) == kelctl::Status::Ok && year == 0x24;
    })) << int(year);
}

// The upgrade folder made a link to a folder elsewhere: its package is not
// the stick's and is not installed.
TEST_F(UsbApp, AnUpgradeFolderLinkedOffTheStickIsNotFollowed) {
    QTemporaryDir elsewhere;
    const Bytes package = UpgradePackage::build(
        UpgradePackage::kVersionedRelease,
        {{UpgradePackage::FpgaA, kNewFpga,
          UpgradePackage::fpgaChild(newFpgaConfiguration(0x9000), kNewFpga)}});
    ASSERT_TRUE(writeFile(elsewhere.path() + "/R9.KEL", package));
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/mnt/usb1"));
    ASSERT_TRUE(QFile::link(elsewhere.path(), stickFolder()));
    const QByteArray flashBefore = flashMade();
    usb("plug");
    openUsbUpdatePage();
    // The page finds no package there, and says why in the log.
    ASSERT_TRUE(waitFor([&] { return appLog().find("leads outside") != std::string::npos; }))
        << appLog();
    confirmUpdate();
    std::this_thread::sleep_for(1s);  // time enough for an upgrade to start
    EXPECT_EQ(appLog().find("downing"), std::string::npos) << appLog();
    EXPECT_TRUE(flashA() == flashBefore) << "the package was installed";
}

}  // namespace
