// The settings pages of the running application, driven by panel keys
// only: a new LED screen size typed on the LED page reaches the canvas, and
// a language chosen on the factory page changes every text of that page.
#include <QImage>
#include <QRect>
#include <sstream>
#include <string>

#include "tests/e2e/running_app.h"

namespace e2e {
namespace {

class SettingsPagesApp : public RunningApp {
protected:
    // The knob holds 64 keys, as the device's does; a slow run (an emulated
    // box) must not lose keys, so they go in batches the panel has taken.
    void keys(const std::string& names) {
        std::istringstream words(names);
        std::string word, batch, said;
        int n = 0;
        auto send = [&] {
            ASSERT_EQ(kelctl("key --sim " + sim() + " " + batch, said), 0) << said;
            panelSettled(client);
            batch.clear();
            n = 0;
        };
        while (words >> word) {
            batch += word + " ";
            if (++n == 16) {
                ASSERT_NO_FATAL_FAILURE(send());
            }
        }
        if (n) {
            ASSERT_NO_FATAL_FAILURE(send());
        }
    }
    std::string sim() { return dir.path().toStdString() + "/sim"; }
    // Keys, then the panel once it has settled after them.
    QImage keysAndShot(const std::string& names) {
        const QImage before = panelSettled(client);
        keys(names);
        waitFor([&] { return panelShot(client) != before; });
        return panelSettled(client);
    }
    // Panel keys that type `digits` on the number pad and confirm them; the
    // pad keeps its focus from one use to the next.
    std::string padKeys(const std::string& digits) {
        std::string names;
        auto moveTo = [&](int target) {
            for (; padFocus != target; padFocus = (padFocus + 1) % 14) names += "right ";
            names += "ok ";
        };
        for (char c : digits) moveTo(c == '0' ? 9 : c - '1');
        moveTo(13);
        return names;
    }
    int word(uint32_t address) {
        std::vector<uint8_t> w;
        return client.readRam(address, 2, w) == kelctl::Status::Ok && w.size() == 2
                   ? w[0] | w[1] << 8
                   : -1;
    }
    QImage canvas() {
        const std::string out = dir.path().toStdString() + "/canvas-copy.png";
        std::string said;
        QImage img;
        if (kelctl("canvas --sim " + sim() + " --out " + out, said) != 0 ||
            !img.load(QString::fromStdString(out)))
            return QImage();
        return img;
    }
    // From the home screen to the settings menu.
    void openSettingsMenu() {
        ASSERT_EQ(panelOnceUp(client).size(), QSize(320, 240)) << appLog();
        keysAndShot("ok");                    // the main window
        keysAndShot("right right right ok");  // the settings menu
    }
    int padFocus = 0;
};

TEST_F(SettingsPagesApp, LedSizeTypedOnTheLedPageReachesTheCanvas) {
    ASSERT_NO_FATAL_FAILURE(relaunchWithASourceOnPort1());
    ASSERT_TRUE(waitFor([&] { return canvas().size() == QSize(1920, 1080); }))
        << canvas().width() << "x" << canvas().height();
    ASSERT_NO_FATAL_FAILURE(openSettingsMenu());
    keysAndShot("ok");  // the output menu
    keysAndShot("ok");  // the LED page, on the width field
    // Width 3840 first (the height follows to 1024), then height 1080.
    keys("ok " + padKeys("3840"));
    keys("right ok " + padKeys("1080"));
    keysAndShot("right ok");  // Apply
    EXPECT_TRUE(waitFor([&] { return word(0x562) == 3840 && word(0x564) == 1080; }))
        << word(0x562) << "x" << word(0x564);
    QImage shown;
    EXPECT_TRUE(waitFor([&] {
        shown = canvas();
        return shown.size() == QSize(3840, 1080);
    })) << shown.width()
        << "x" << shown.height() << "\n"
        << appLog();
}

// The PC tool gives the box a new address while the network page is open:
// the page shows it, and Apply on the page keeps it.
TEST_F(SettingsPagesApp, AddressTheToolSetsStaysThroughTheNetworkPagesApply) {
    ASSERT_NO_FATAL_FAILURE(openSettingsMenu());
    keysAndShot("right right right ok");          // the link menu
    const QImage page = keysAndShot("right ok");  // the network page
    const std::string tool = "--port " + std::to_string(port) + " ";
    std::string said;
    ASSERT_EQ(kelctl(tool + "set-ip 10.0.0.5 255.255.255.0 10.0.0.1", said), 0) << said;
    EXPECT_TRUE(waitFor([&] { return panelShot(client) != page; }))
        << "the page still shows the old address";
    keysAndShot("left left ok");  // Apply
    EXPECT_EQ(kelctl(tool + "info", said), 0) << said;
    EXPECT_NE(said.find("address 10.0.0.5 mask 255.255.255.0 gateway 10.0.0.1"), std::string::npos)
        << said;
}

TEST_F(SettingsPagesApp, LanguageChosenOnTheFactoryPageChangesEveryText) {
    ASSERT_NO_FATAL_FAILURE(openSettingsMenu());
    keysAndShot("left ok");                                     // the advanced menu
    const QImage before = keysAndShot("right right right ok");  // the factory page
    ASSERT_EQ(before.size(), QSize(320, 240));
    const int language = word(0x300);
    ASSERT_GE(language, 0);
    ASSERT_LE(language, 2);
    // The next language in the box.
    const QImage after = keysAndShot("ok right ok");
    EXPECT_TRUE(waitFor([&] { return word(0x300) == language + 1; })) << word(0x300);
    // Every text of the page: title, language row, reset caption, the three
    // reset buttons and the hint.
    const QRect texts[] = {{0, 4, 320, 24},    {16, 36, 130, 30}, {150, 36, 154, 30},
                           {16, 74, 288, 20},  {16, 98, 288, 32}, {16, 134, 288, 32},
                           {16, 170, 288, 32}, {16, 208, 288, 24}};
    for (const QRect& r : texts)
        EXPECT_NE(before.copy(r), after.copy(r)) << "unchanged text at " << r.x() << "," << r.y()
                                                 << " " << r.width() << "x" << r.height();
}

}  // namespace
}  // namespace e2e
