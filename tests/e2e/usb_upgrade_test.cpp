// A USB-stick upgrade of the running application on the simulated board,
// driven by a user's actions only: a package built with the PC tool, the
// stick plugged with the tool, the update confirmed with the panel keys.
#include <QDir>
#include <QFile>
#include <QImage>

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

TEST_F(RunningApp, AStickPackageConfirmedOnThePanelUpgradesTheFpgaAndTheApplication) {
    // Slow programming, so that the upgrade lasts long enough to be seen.
    stop();
    QDir().mkpath(dir.path() + "/sim");
    QFile board(dir.path() + "/sim/board.json");
    ASSERT_TRUE(board.open(QIODevice::WriteOnly));
    board.write(R"({"flash": {"pageProgramUs": 400}})");
    board.close();
    ASSERT_TRUE(launch()) << appLog();

    const QString root = dir.path();
    const std::string sim = root.toStdString() + "/sim";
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
    ASSERT_EQ(kelctl("usb --sim " + sim + " plug", said), 0) << said;

    auto keys = [&](const std::string& names) {
        std::string out;
        ASSERT_EQ(kelctl("key --sim " + sim + " " + names, out), 0) << out;
    };
    auto settled = [&] { return panelSettled(client); };
    // Home screen, main window, settings, communication, USB update.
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
    // Update, asked once more, confirmed.
    keys("right ok ok");
    EXPECT_TRUE(waitFor([&] { return bluePixelsOfTheUpdateWindow(panelShot(client)) > 100; }))
        << "no update window\n"
        << appLog();
    ASSERT_TRUE(waitFor([&] { return appLog().find("downing over") != std::string::npos; }))
        << appLog();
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

}  // namespace
