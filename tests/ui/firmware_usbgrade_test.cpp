// The USB-update page driven by panel keys over a stick under a temporary
// root: the folder choice and the setting that keeps it, the packages it
// lists, the stick coming and going, the Update entry that asks once more
// and starts the upgrade once, and the page held while the upgrade runs.
#include "ui/firmware_usbgrade.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <algorithm>
#include <vector>

#include "core/config_engine.h"
#include "core/utils.h"
#include "ledout/led_state.h"
#include "ledout/upgrade_report.h"
#include "ledout/usb_upgrade.h"
#include "tests/ui/panel_fixture.h"
#include "tests/ui/panel_keys_driver.h"
#include "ui/menu_pages.h"
#include "ui/page_ids.h"
#include "ui/tip.h"
#include "ui/ui_globals.h"

namespace {

using panel_test::type;
using State = firmware_usbgrade::State;

// The user-mode page Mode opens.
class UserModeStandIn : public Page {
public:
    // Its parent is the main page rather than any menu, which the last test relies on when it
    // checks that the menus are gone after Mode.
    explicit UserModeStandIn(QWidget* parent) : Page(PageId::CustomMode, "StandIn", parent) {}
    void language_changed() override {}

protected:
    int parentPageId() const override { return PageId::Main; }
};

// A report begun and at once finished ends any report a test left open.
void clearReport() {
    UpgradeReport::begin();
    UpgradeReport::finish();
}

class UsbPageTest : public PanelTest {
protected:
    // The pages are registered once for the whole suite; TearDown only deletes the open ones.
    static void SetUpTestSuite() {
        PanelTest::SetUpTestSuite();
        registerMenuPages();
        registerFirmwareUsbGradePage();
    }
    void SetUp() override {
        PanelTest::SetUp();
        // The settings of this root, read as at start-up.
        delete ConfigEngine::p_config;
        // Dropping the config object and calling Utils::getIPAddress reads this root's settings
        // afresh; the restart check in the first test does the same and sees g_usb_grade_path come
        // back from the stored setting.
        ConfigEngine::p_config = nullptr;
        Utils::getIPAddress();
        g_language = 1;
        g_page_focus = PageId::Main;
        // started() reads g_usb_grade as non-zero once an upgrade starts, and g_send_para[1] is
        // checked by the second-confirmation test, so both start at 0.
        g_usb_grade = 0;
        g_send_para[1] = 0;
        clearReport();
    }
    void TearDown() override {
        // Every open page is deleted, and the CustomMode factory one test registers is removed so
        // it cannot outlive that test.
        for (int id = 0; id < PageId::Count; ++id) delete Pages::open(id);
        panel_test::settle();
        Pages::registerFactory(PageId::CustomMode, nullptr);
        g_usb_grade = 0;
        clearReport();
        PanelTest::TearDown();
    }

    void stickFile(const QString& path) {
        ASSERT_TRUE(root.writeFile("/mnt/usb1/" + path, QByteArray("package")));
    }
    void stickFolder(const QString& path) {
        ASSERT_TRUE(QDir().mkpath(root.path("/mnt/usb1/" + path)));
    }
    // Removing the mount folder is how the tests pull the stick; the page is not told by this, so
    // the steps below sync a code before checking the list.
    void removeStick() { QDir(root.path("/mnt/usb1")).removeRecursively(); }

    // Settings menu, link menu, USB entry: as a user reaches the page.
    firmware_usbgrade* openPage() {
        // From the settings menu, three Rights and OK enter the link menu, then two Rights and OK
        // the USB entry.
        showPage(PageId::Option, nullptr);
        type("RRRO RRO");
        EXPECT_EQ(int(g_page_focus), PageId::FirmwareUsbGrade);
        // The page's global, null if the keys did not reach it.
        return g_firmware_usbgrade;
    }
    static QString setting() {
        return ConfigEngine::pInstance()->read_config_variant(ConfigItem::usbupgradedir).toString();
    }
    // File names only, sorted, so the order the page lists them in does not matter.
    static QStringList names(const QStringList& paths) {
        QStringList out;
        for (const QString& p : paths) out << QFileInfo(p).fileName();
        out.sort();
        return out;
    }
    static bool started() { return g_usb_grade != 0; }
};

TEST_F(UsbPageTest, KeysChooseTheFolderAndTheSettingKeepsIt) {
    stickFile("top.KEL");
    stickFile("KEL-R9/r9.KEL");
    stickFile("other/o.KELZK");
    firmware_usbgrade* page = openPage();
    ASSERT_NE(page, nullptr);

    struct Step {
        const char* keys;
        int focus;
        int pageFocus;
        const char* path;  // g_usb_grade_path and the stored setting
        State state;
        QStringList packages;
    };
    // Rows run in order on one page. Focus 0 is the folder entry and 1 is Update, and Right wraps
    // from 1 to 0. OK on the folder starts the choice; Right and Left then walk the ring top
    // folder (" "), KEL-R9, other, wrapping at both ends, and each move sets g_usb_grade_path, the
    // stored setting and the list at once. Back or a second OK ends the choice on the folder
    // reached.
    const std::vector<Step> steps = {
        {"", 0, 26, "KEL-R9", State::Browsing, {"r9.KEL"}},
        {"R", 1, 26, "KEL-R9", State::Browsing, {"r9.KEL"}},
        {"R", 0, 26, "KEL-R9", State::Browsing, {"r9.KEL"}},
        {"O", 0, 26, "KEL-R9", State::ChoosingFolder, {"r9.KEL"}},
        {"R", 0, 26, "other", State::ChoosingFolder, {"o.KELZK"}},
        {"L", 0, 26, "KEL-R9", State::ChoosingFolder, {"r9.KEL"}},
        {"L", 0, 26, " ", State::ChoosingFolder, {"top.KEL"}},
        {"L", 0, 26, "other", State::ChoosingFolder, {"o.KELZK"}},
        {"R", 0, 26, " ", State::ChoosingFolder, {"top.KEL"}},
        {"B", 0, 26, " ", State::Browsing, {"top.KEL"}},  // Back ends the choice only
        {"O", 0, 26, " ", State::ChoosingFolder, {"top.KEL"}},
        {"O", 0, 26, " ", State::Browsing, {"top.KEL"}},
        {"R", 1, 26, " ", State::Browsing, {"top.KEL"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.keys);
        type(s.keys);
        EXPECT_EQ(page->focusIndex(), s.focus);
        EXPECT_EQ(int(g_page_focus), s.pageFocus);
        EXPECT_EQ(g_usb_grade_path, s.path);
        EXPECT_EQ(setting(), s.path);
        EXPECT_EQ(page->state(), s.state);
        EXPECT_EQ(names(page->packages()), s.packages);
    }
    // The top folder, stored as " ", is shown as "/".
    EXPECT_EQ(page->folderText(), "Folder: /");

    // Back while browsing closes the page and gives focus to the link menu.
    type("B");
    EXPECT_EQ(Pages::open(PageId::FirmwareUsbGrade), nullptr);
    EXPECT_EQ(int(g_page_focus), PageId::LinkOption);

    // After a restart the page looks in the top folder again.
    g_usb_grade_path = "KEL-R9";
    delete ConfigEngine::p_config;
    ConfigEngine::p_config = nullptr;
    Utils::getIPAddress();
    EXPECT_EQ(g_usb_grade_path, " ");
    // Focus is still on the USB entry of the link menu, so OK opens the page again.
    type("O");
    ASSERT_NE(g_firmware_usbgrade, nullptr);
    EXPECT_EQ(names(g_firmware_usbgrade->packages()), QStringList{"top.KEL"});
}

TEST_F(UsbPageTest, ListsThePackageFilesOfTheFolderAndNothingElse) {
    g_usb_grade_path = " ";
    stickFile("a.KEL");
    stickFile("b.KELZK");
    stickFile("c.kel");
    stickFile("d.KELzk");
    stickFile("e.KEL.txt");
    stickFile("KEL");
    stickFolder("x.KEL");
    // The link points at a listed package and is still left out.
    ASSERT_TRUE(QFile::link(root.path("/mnt/usb1/a.KEL"), root.path("/mnt/usb1/link.KEL")));
    firmware_usbgrade* page = openPage();
    ASSERT_NE(page, nullptr);
    // Only plain files whose names end exactly in .KEL or .KELZK, case included, are listed:
    // c.kel, d.KELzk, e.KEL.txt, KEL and the folder x.KEL are not.
    EXPECT_EQ(names(page->packages()), (QStringList{"a.KEL", "b.KELZK"}));
    // The list text holds one package per line in no fixed order, so it is sorted before
    // comparing.
    QStringList lines = page->listText().split('\n');
    lines.sort();
    EXPECT_EQ(lines, (QStringList{"a.KEL", "b.KELZK"}));
}

TEST_F(UsbPageTest, ManyPackagesEndTheListWithHowManyMore) {
    for (int i = 0; i < 5; ++i) stickFile(QString("KEL-R9/p%1.KEL").arg(i));
    firmware_usbgrade* page = openPage();
    ASSERT_NE(page, nullptr);
    const QStringList lines = page->listText().split('\n');
    // Five packages show as two names and a last line counting the rest: 5 - 2 = 3.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[2], "and 3 more");
}

TEST_F(UsbPageTest, WithoutPackagesSaysSoAndOffersNoUpdate) {
    struct Case {
        int language;
        const char* text;
        bool stick;  // a stick with an empty folder, else none at all
    };
    // Each of languages 0 to 3 has its own text, and a stick holding only a non-package file shows
    // the same as no stick at all.
    const Case cases[] = {
        {0, "无可加载的升级文件！", false},
        {1, "No loaded file!", true},
        {2, "Нет файлов для загрузки!", false},
        {3, "Không có tệp để tải!", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        removeStick();
        if (c.stick) stickFile("KEL-R9/notes.txt");
        g_language = static_cast<uint8_t>(c.language);
        firmware_usbgrade* page = openPage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->listText(), QString::fromUtf8(c.text));
        // Right then OK twice would start an update if a package were listed; here the page stays
        // browsing and nothing starts.
        type("R O O");
        EXPECT_EQ(page->state(), State::Browsing);
        EXPECT_FALSE(started());
        // Closing the pages openPage went through lets the next case open them afresh in its
        // language.
        for (int id : {PageId::FirmwareUsbGrade, PageId::LinkOption, PageId::Option})
            delete Pages::open(id);
        panel_test::settle();
    }
}

// The stick's comings and goings are told on the page as notices.
TEST_F(UsbPageTest, TellsOfTheStickWithANotice) {
    TIP tip;
    // The notice is a local widget set as g_tip; the pointer and g_tip_flag are reset before it
    // goes out of scope.
    g_tip = &tip;
    ASSERT_NE(openPage(), nullptr);
    for (int code : {100, 101, 102}) {
        SCOPED_TRACE(code);
        tip.hide();
        sync(code);
        EXPECT_TRUE(tip.isVisible());
        // The notice type is the code minus 97: 100 shows 3, 101 shows 4 and 102 shows 5.
        EXPECT_EQ(tip.shownType(), code - 97);
    }
    tip.hide();
    g_tip_flag = 0;
    g_tip = nullptr;
}

TEST_F(UsbPageTest, FollowsTheStickComingAndGoing) {
    stickFile("KEL-R9/r9.KEL");
    firmware_usbgrade* page = openPage();
    ASSERT_NE(page, nullptr);
    // Right then OK on Update asks the question and leaves the page confirming.
    type("R O");  // asking
    ASSERT_EQ(page->state(), State::Confirming);

    struct Step {
        const char* action;
        int code;
        QStringList packages;
    };
    // The step with code 0 only pulls the stick and syncs nothing; the list is next checked after
    // the following code is synced.
    const std::vector<Step> steps = {
        // Another device (a keyboard) went: the question is dropped, the list stays.
        {"a device went away", 101, {"r9.KEL"}}, {"the stick is pulled", 0, {}},
        {"the stick went away", 101, {}},        {"a device came in", 100, {}},
        {"the stick is back", 102, {"r9.KEL"}},  {"a device came in", 100, {"r9.KEL"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.action);
        if (s.code == 0) {
            removeStick();
            continue;
        }
        // The file is put back before code 102 is synced, so the page finds it.
        if (s.code == 102) stickFile("KEL-R9/r9.KEL");
        sync(s.code);
        EXPECT_EQ(names(page->packages()), s.packages);
        // Language 1 from SetUp gives the English text for an empty list.
        EXPECT_EQ(page->listText(), s.packages.isEmpty() ? "No loaded file!" : s.packages[0]);
    }
    // The question asked before the device went away is gone.
    EXPECT_EQ(page->state(), State::Browsing);
    // With the question dropped, a single OK only asks again and starts nothing.
    type("O");
    EXPECT_FALSE(started());
}

TEST_F(UsbPageTest, UpdateAsksOnceMoreAndStartsOnce) {
    stickFile("KEL-R9/r9.KEL");
    struct Case {
        const char* keys;
        State state;
        int focus;
        bool started;
    };
    // Each case opens the page afresh. Back or Left while asking cancels and leaves the page open,
    // and only a second OK starts the upgrade, after which the page is browsing again with the
    // button saying it is updating.
    const Case cases[] = {
        {"R O", State::Confirming, 1, false},
        {"R O B", State::Browsing, 1, false},  // Back cancels, the page stays
        {"R O L", State::Browsing, 0, false},  // moving away cancels too
        {"R O O", State::Browsing, 1, true},
        {"R O B O O", State::Browsing, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // g_usb_grade is cleared before and after each case so started() sees only that case.
        g_usb_grade = 0;
        firmware_usbgrade* page = openPage();
        ASSERT_NE(page, nullptr);
        type(c.keys);
        EXPECT_EQ(page->state(), c.state);
        EXPECT_EQ(page->focusIndex(), c.focus);
        EXPECT_EQ(started(), c.started);
        EXPECT_EQ(Pages::open(PageId::FirmwareUsbGrade), page);
        EXPECT_EQ(page->updateText(), c.started ? "Updating…"
                                      : c.state == State::Confirming
                                          ? "OK: start the update, Back: cancel"
                                          : "Update");
        g_usb_grade = 0;
        for (int id : {PageId::FirmwareUsbGrade, PageId::LinkOption, PageId::Option})
            delete Pages::open(id);
        panel_test::settle();
    }
}

TEST_F(UsbPageTest, ASecondConfirmationWhileRunningStartsNothing) {
    stickFile("KEL-R9/r9.KEL");
    firmware_usbgrade* page = openPage();
    ASSERT_NE(page, nullptr);
    type("R O O");
    ASSERT_TRUE(started());
    // Starting leaves g_send_para[1] at 0; setting it to 2 by hand plays an upgrade in its writing
    // stage.
    EXPECT_EQ(g_send_para[1], 0);
    g_send_para[1] = 2;  // the upgrade is writing its packages
    type("O O");
    // Besides the OK keys, the button is clicked directly, twice.
    page->findChild<QPushButton*>("Button_update")->click();
    page->findChild<QPushButton*>("Button_update")->click();
    // Neither keys nor clicks changed g_send_para[1] or cleared g_usb_grade.
    EXPECT_EQ(g_send_para[1], 2);
    EXPECT_TRUE(started());
}

TEST_F(UsbPageTest, TheUpgradeHoldsThePageUntilItEndsThenShowsHowItWent) {
    Pages::registerFactory(PageId::CustomMode,
                           [](QWidget* parent) { return new UserModeStandIn(parent); });
    stickFile("KEL-R9/r9.KEL");
    firmware_usbgrade* page = openPage();
    ASSERT_NE(page, nullptr);
    type("R O O");
    ASSERT_TRUE(started());
    UpgradeReport::begin();
    UpgradeReport::note("downing ,Dont power off !!\r\n 10:2:3");

    // While the upgrade runs, Back, Mode, Left and OK leave the page on screen with focus on
    // Update and the folder unchanged.
    type("B M L O");
    ASSERT_EQ(Pages::open(PageId::FirmwareUsbGrade), page);
    EXPECT_EQ(int(g_page_focus), PageId::FirmwareUsbGrade);
    EXPECT_EQ(page->focusIndex(), 1);
    EXPECT_EQ(g_usb_grade_path, "KEL-R9");

    // The upgrade ends: one image did not read back right.
    UpgradeReport::note("FPGA A: the flash does not read back what was written", true);
    UpgradeReport::note("downing over \r\n 10:3:0");
    UpgradeReport::finish();
    // The end is played by clearing g_usb_grade and then syncing the page.
    g_usb_grade = 0;
    sync(104);
    const QString shown = page->messageText();
    // The note's line break and the space after it are dropped, so the last note ends the message
    // as "downing over 10:3:0".
    EXPECT_TRUE(shown.endsWith("downing over 10:3:0")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("FPGA A: the flash")) << shown.toStdString();
    EXPECT_EQ(page->updateText(), "Update");

    // The failure is in red.
    const QImage picture = page->grab().toImage();
    // Counts strongly red pixels, red above 200 with green and blue below 120, in the band x 10 to
    // 309 and y 154 to 209; more than 50 count as red text there.
    int red = 0;
    for (int y = 154; y < 210; ++y)
        for (int x = 10; x < 310; ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 120 && c.blue() < 120) ++red;
        }
    EXPECT_GT(red, 50);

    // Now Mode leaves, and nothing of the menus stays below the user modes.
    type("M");
    EXPECT_EQ(int(g_page_focus), PageId::CustomMode);
    for (int id : {PageId::FirmwareUsbGrade, PageId::LinkOption, PageId::Option})
        EXPECT_EQ(Pages::open(id), nullptr) << id;
}

}  // namespace
