// The machine state page of the running application, opened with keys:
// an input plugged and unplugged on the simulated board shows there.
#include <QFile>

#include "tests/e2e/running_app.h"

namespace e2e {
namespace {

class MachineStateApp : public RunningApp {
protected:
    void keys(const char* names) {
        std::string said;
        ASSERT_EQ(kelctl("key --sim " + dir.path().toStdString() + "/sim " + names, said), 0)
            << said;
        panelSettled(client);
    }
    void plugDvi(bool signal) {
        QFile inputs(dir.path() + "/sim/inputs.json");
        ASSERT_TRUE(inputs.open(QIODevice::WriteOnly));
        inputs.write(signal ? R"([{"port": 0, "signal": true, "width": 1920, "height": 1080,
                                   "refresh": 60}])"
                            : R"([{"port": 0, "signal": false}])");
    }
    // Whether the page shows the DVI input's icon in its online colour.
    bool dviShownOnline() {
        const QImage shot = panelShot(client);
        if (shot.size() != QSize(320, 240)) return false;
        int green = 0;
        for (int y = 122; y < 146; ++y)
            for (int x = 150; x < 174; ++x) {
                const QColor c = shot.pixelColor(x, y);
                green += c.green() > 160 && c.red() < 80 && c.blue() < 140;
            }
        return green > 20;
    }
};

TEST_F(MachineStateApp, ShowsAnInputPluggedAndUnplugged) {
    ASSERT_EQ(panelOnceUp(client).size(), QSize(320, 240)) << appLog();
    keys("ok");  // the home screen gives way to the main window
    keys("ok");  // its first entry: the machine state
    EXPECT_TRUE(waitFor([&] { return dviShownOnline(); })) << "DVI is plugged on the board";
    plugDvi(false);
    EXPECT_TRUE(waitFor([&] { return !dviShownOnline(); })) << "DVI still shown online";
    plugDvi(true);
    EXPECT_TRUE(waitFor([&] { return dviShownOnline(); })) << "DVI not shown online again";
}

}  // namespace
}  // namespace e2e
