// The five navigation pages driven by panel keys as the panel sends them:
// which page is on top, its focus and g_page_focus after each key; Back and
// Mode; the disabled recovery entry; the access code of the ageing page; the
// screen-size hint; and the language of every text.
#include "ui/menu_pages.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <map>
#include <memory>

#include "core/config_engine.h"
#include "core/log_msg.h"
#include "core/syncupdate.h"
#include "tests/ui/panel_fixture.h"
#include "tests/ui/panel_keys_driver.h"
#include "transport/usb_server.h"
#include "ui/advancedoption.h"
#include "ui/firmware_usbgrade.h"
#include "ui/imagequality.h"
#include "ui/linkoption.h"
#include "ui/mainwindow.h"
#include "ui/numberkeyboard.h"
#include "ui/option.h"
#include "ui/outputset.h"
#include "ui/page_ids.h"
#include "ui/panel_pages.h"
#include "ui/ui_globals.h"

namespace {

using panel_test::top;
using panel_test::type;

// A page of another feature: counts its redraws, Back returns to `parentId`.
class StandIn : public Page {
public:
    StandIn(int id, int parentId, QWidget* parent)
        : Page(id, "StandIn", parent), parent_(parentId) {}
    void language_changed() override { ++redraws; }
    int redraws = 0;

protected:
    int parentPageId() const override { return parent_; }

private:
    int parent_;
};

constexpr int kNone = -1;

class MenuPagesTest : public PanelTest {
protected:
    static void SetUpTestSuite() {
        PanelTest::SetUpTestSuite();
        registerMenuPages();
    }
    void SetUp() override {
        PanelTest::SetUp();
        // As at start-up: the settings and the parameter file a sync writes to.
        delete ConfigEngine::p_config;
        ConfigEngine::p_config = nullptr;
        ConfigEngine::pInstance();
        g_language = 1;
        g_page_focus = PageId::Main;
        g_mode_shortcut_key = 0;
        g_numberkeyboard = new NumberKeyboard();
    }
    void TearDown() override {
        for (int id = 0; id < PageId::Count; ++id) delete Pages::open(id);
        panel_test::settle();
        delete g_numberkeyboard;
        g_numberkeyboard = nullptr;
        for (int id : standIns) Pages::registerFactory(id, nullptr);
        PanelTest::TearDown();
    }

    // Opened from the main window as the main window does.
    QWidget* openOption() {
        QWidget* page = Pages::create(PageId::Option, nullptr);
        g_page_focus = PageId::Option;
        qobject_cast<QDialog*>(page)->setModal(true);
        page->show();
        return page;
    }
    // A page of a later feature answers under `id`; its openings are counted.
    void standIn(int id, int parentId) {
        standIns.push_back(id);
        Pages::registerFactory(id, [this, id, parentId](QWidget* parent) {
            ++opened[id];
            return new StandIn(id, parentId, parent);
        });
    }
    // The page that takes the keys, as a page number (kNone: none).
    static int topId() {
        for (int id = 0; id < PageId::Count; ++id)
            if (Pages::open(id) && Pages::open(id) == top()) return id;
        return kNone;
    }
    static int topFocus() {
        if (auto* page = qobject_cast<Page*>(top())) return page->focusIndex();
        if (auto* pad = qobject_cast<NumberKeyboard*>(top())) return pad->focusIndex();
        return kNone;
    }

    struct Step {
        const char* keys;
        int focus;      // of the page on top
        int pageFocus;  // g_page_focus
        int top;        // page on top
    };
    void run(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            SCOPED_TRACE(s.keys);
            type(s.keys);
            EXPECT_EQ(topId(), s.top);
            EXPECT_EQ(topFocus(), s.focus);
            EXPECT_EQ(int(g_page_focus), s.pageFocus);
        }
    }

    // Keys that type `digits` on the number pad from its current focus, then
    // OK on its OK key.
    static QString codeKeys(const QString& digits) {
        QString keys;
        int at = g_numberkeyboard->focusIndex();
        auto walkTo = [&](int target) {
            while (at != target) {
                keys += 'R';
                at = (at + 1) % NumberKeyboard::KeyCount;
            }
        };
        for (QChar d : digits) {
            int digit = d.digitValue();
            walkTo(digit == 0 ? NumberKeyboard::Digit0 : digit - 1);
            keys += 'O';
        }
        walkTo(NumberKeyboard::Confirm);
        return keys + 'O';
    }

    std::vector<int> standIns;
    std::map<int, int> opened;
};

TEST_F(MenuPagesTest, OptionKeys) {
    openOption();
    run({
        {"", 0, 5, PageId::Option},
        {"L", 7, 5, PageId::Option},  // Left from output_set: AdvanceButton
        {"R", 0, 5, PageId::Option},  // and back round
        {"O", 0, 6, PageId::OutputSet},
        {"B", 0, 5, PageId::Option},
        {"R", 1, 5, PageId::Option},
        {"O", 1, 5, PageId::Option},  // input crop page not built: nothing opens
        {"RR", 3, 5, PageId::Option},
        {"O", 0, 10, PageId::LinkOption},
        {"B", 3, 5, PageId::Option},
        {"R", 4, 5, PageId::Option},
        {"O", 0, 11, PageId::ImageQuality},
        {"B", 4, 5, PageId::Option},
        {"R O", 5, 5, PageId::Option},  // test pattern not built
        {"R O", 6, 5, PageId::Option},  // smart mapping not built
        {"R", 7, 5, PageId::Option},
        {"O", 0, 12, PageId::AdvancedOption},
        {"B", 7, 5, PageId::Option},
        {"R", 0, 5, PageId::Option},
        {"B", kNone, 1, kNone},
    });
    EXPECT_EQ(g_option, nullptr);
}

// As on the device: the main window's option button opens the settings menu
// registered at start-up, and Back returns to the main window.
TEST_F(MenuPagesTest, MainWindowOpensTheSettingsMenu) {
    delete g_numberkeyboard;  // the main window makes its own
    g_numberkeyboard = nullptr;
    registerPanelPages();
    auto* main = new MainWindow();
    g_mainwindow = main;
    main->show();
    run({
        {"RRR O", 0, 5, PageId::Option},
        {"O", 0, 6, PageId::OutputSet},
        {"B", 0, 5, PageId::Option},
        {"B", kNone, 1, kNone},
    });
    EXPECT_TRUE(main->isVisible());
    delete main;
    g_mainwindow = nullptr;
}

TEST_F(MenuPagesTest, OutputSetKeys) {
    registerSettingsPages();
    openOption();
    run({
        {"O", 0, 6, PageId::OutputSet},
        {"L", 1, 6, PageId::OutputSet},
        {"R", 0, 6, PageId::OutputSet},
        {"O", 0, 13, PageId::LedSet},
        {"B", 0, 6, PageId::OutputSet},
        {"R O", 0, 14, PageId::NetSet},
        {"B", 1, 6, PageId::OutputSet},
        {"R", 0, 6, PageId::OutputSet},
        {"B", 0, 5, PageId::Option},
    });
    EXPECT_EQ(g_outputset, nullptr);
}

TEST_F(MenuPagesTest, AdvancedOptionKeys) {
    openOption();
    standIn(PageId::LcdShow, PageId::AdvancedOption);
    run({
        {"L O", 0, 12, PageId::AdvancedOption},
        {"O", 0, 15, PageId::LcdShow},
        {"B", 0, 12, PageId::AdvancedOption},
        {"R", 1, 12, PageId::AdvancedOption},
        {"R", 2, 12, PageId::AdvancedOption},
        {"O", 2, 12, PageId::AdvancedOption},  // no recovery package: disabled
        {"RR", 4, 12, PageId::AdvancedOption},
        {"R", 0, 12, PageId::AdvancedOption},
        {"L", 4, 12, PageId::AdvancedOption},
        {"B", 7, 5, PageId::Option},
    });
    EXPECT_EQ(g_advancedoption, nullptr);
}

TEST_F(MenuPagesTest, LinkOptionKeys) {
    registerFirmwareUsbGradePage();
    registerSettingsPages();
    openOption();
    run({
        {"RRR O", 0, 10, PageId::LinkOption},
        {"L", 2, 10, PageId::LinkOption},
        {"O", 0, 26, PageId::FirmwareUsbGrade},
        {"B", 2, 10, PageId::LinkOption},
        {"R", 0, 10, PageId::LinkOption},
        {"O", 0, 21, PageId::LinkCom},
        // Both link pages return with the settings menu's number.
        {"B", 0, 5, PageId::LinkOption},
        {"R O", 0, 22, PageId::LinkWlan},
        {"B", 1, 5, PageId::LinkOption},
        {"B", 3, 5, PageId::Option},
    });
    EXPECT_EQ(g_linkoption, nullptr);
}

TEST_F(MenuPagesTest, ImageQualityKeys) {
    openOption();
    standIn(PageId::Temperature, PageId::ImageQuality);
    run({
        {"RRRR O", 0, 11, PageId::ImageQuality},
        {"R", 1, 11, PageId::ImageQuality},
        {"O", 0, 20, PageId::Temperature},
        {"B", 1, 11, PageId::ImageQuality},
        {"R", 0, 11, PageId::ImageQuality},
        {"L", 1, 11, PageId::ImageQuality},
        {"B", 4, 5, PageId::Option},
    });
    EXPECT_EQ(g_imagequality, nullptr);
}

TEST_F(MenuPagesTest, EachPagePublishesItsPointerWhileOpen) {
    const std::pair<const char*, QWidget* (*)()> pages[] = {
        {"", [] { return static_cast<QWidget*>(g_option); }},
        {"O", [] { return static_cast<QWidget*>(g_outputset); }},
        {"RRR O", [] { return static_cast<QWidget*>(g_linkoption); }},
        {"RRRR O", [] { return static_cast<QWidget*>(g_imagequality); }},
        {"L O", [] { return static_cast<QWidget*>(g_advancedoption); }},
    };
    for (const auto& [keys, pointer] : pages) {
        SCOPED_TRACE(keys);
        openOption();
        type(keys);
        ASSERT_NE(top(), nullptr);
        EXPECT_EQ(pointer(), top());
        type("B");
        EXPECT_EQ(pointer(), nullptr);
        delete Pages::open(PageId::Option);
        panel_test::settle();
        EXPECT_EQ(g_option, nullptr);
    }
}

TEST_F(MenuPagesTest, SmartMappingIsEnabledWhileTheMenuIsShown) {
    standIn(PageId::SmartMapping, PageId::Option);
    openOption();
    QWidget* entry = g_option->entry(Option::SmartMappingEntry);
    type("RRRRRR");
    EXPECT_EQ(entry->styleSheet(), MenuPage::menuSheets().focused);
    type("O");
    EXPECT_EQ(topId(), PageId::SmartMapping);
    EXPECT_EQ(int(g_page_focus), PageId::SmartMapping);
}

// Grey while no package is stored, grey with the orange frame when focused,
// and OK does nothing; a stored package enables it.
TEST_F(MenuPagesTest, RecoveryEntryFollowsTheStoredPackages) {
    standIn(PageId::RcvRecovery, PageId::AdvancedOption);
    struct Case {
        const char* file;  // stored in /data/rcvrecovery, or none
        bool enabled;
    };
    const Case cases[] = {{nullptr, false}, {"card.rcv", true}};
    const FocusRing::Sheets& sheets = MenuPage::menuSheets();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "none");
        if (c.file) {
            root.writeFile(QString("/data/rcvrecovery/") + c.file, "package");
        } else {
            QDir().mkpath(root.path("/data/rcvrecovery/sub"));  // a folder is not a package
        }
        openOption();
        type("L O");
        QWidget* entry = g_advancedoption->entry(AdvancedOption::RcvRecoveryEntry);
        EXPECT_EQ(entry->styleSheet(), c.enabled ? sheets.normal : sheets.disabled);
        type("RR");
        EXPECT_EQ(entry->styleSheet(), c.enabled ? sheets.focused : sheets.disabledFocused);
        type("O");
        EXPECT_EQ(topId(), c.enabled ? PageId::RcvRecovery : PageId::AdvancedOption);
        EXPECT_EQ(int(g_page_focus), c.enabled ? PageId::RcvRecovery : PageId::AdvancedOption);
        EXPECT_EQ(opened[PageId::RcvRecovery], c.enabled ? 1 : 0);
        delete Pages::open(PageId::Option);
        panel_test::settle();
    }
}

TEST_F(MenuPagesTest, AgeingPageOpensOnceForTheRightCode) {
    standIn(PageId::FactoryAge, PageId::AdvancedOption);
    struct Case {
        const char* stored;  // the setting, or none for the default
        const char* typed;
        bool opens;
    };
    const Case cases[] = {
        {nullptr, "8462", true},   {nullptr, "8461", false},
        {nullptr, "84620", false}, {nullptr, "", false},  // OK on the placeholder
        {"1234", "1234", true},    {"1234", "8462", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored ? c.stored : "default") + " / " + c.typed);
        if (c.stored)
            QSettings(root.path(ConfigEngine::kSettingsPath), QSettings::IniFormat)
                .setValue("config/AgeingAccessCode", c.stored);
        delete ConfigEngine::p_config;
        ConfigEngine::p_config = nullptr;
        opened.clear();

        openOption();
        type("L O L");  // the advanced menu, on Button_age
        type("O");
        ASSERT_EQ(top(), g_numberkeyboard);
        EXPECT_EQ(g_numberkeyboard->displayText(), "**********");
        EXPECT_EQ(g_numberkeyboard->findChild<QLabel*>("label")->text(), "key");
        type(codeKeys(c.typed));
        EXPECT_EQ(opened[PageId::FactoryAge], c.opens ? 1 : 0);
        EXPECT_EQ(topId(), c.opens ? PageId::FactoryAge : PageId::AdvancedOption);
        EXPECT_EQ(int(g_page_focus), c.opens ? PageId::FactoryAge : PageId::AdvancedOption);
        if (c.opens) {
            type("B");  // leaving the ageing page: the code is asked again
            EXPECT_EQ(int(g_page_focus), PageId::AdvancedOption);
            type("O");
            EXPECT_EQ(top(), g_numberkeyboard);
            EXPECT_EQ(opened[PageId::FactoryAge], 1);
            type("B");
        }
        delete Pages::open(PageId::Option);
        panel_test::settle();
    }
}

// The pad serves every page: a code typed for another page's field, after the
// advanced menu asked and was cancelled, opens nothing.
TEST_F(MenuPagesTest, CodeTypedForAnotherPageOpensNothing) {
    standIn(PageId::FactoryAge, PageId::AdvancedOption);
    standIn(PageId::Factory, PageId::AdvancedOption);
    openOption();
    type("L O L O");
    ASSERT_EQ(top(), g_numberkeyboard);
    type("B");    // cancelled
    type("L O");  // the factory page, which asks for a number of its own
    ASSERT_EQ(topId(), PageId::Factory);
    g_numberkeyboard->label_show("W", "0");
    g_numberkeyboard->open();
    type(codeKeys("8462"));
    EXPECT_EQ(opened[PageId::FactoryAge], 0);
    EXPECT_EQ(topId(), PageId::Factory);
}

TEST_F(MenuPagesTest, TheCodeIsNotLogged) {
    standIn(PageId::FactoryAge, PageId::AdvancedOption);
    openOption();
    testing::internal::CaptureStdout();
    type("L O L O");
    type(codeKeys("8461"));
    type("O");
    type(codeKeys("8462"));
    fflush(stdout);
    std::string console = testing::internal::GetCapturedStdout();
    ASSERT_EQ(opened[PageId::FactoryAge], 1);
    EXPECT_NE(console.find("Press"), std::string::npos);  // the key log was captured
    EXPECT_EQ(console.find("8462"), std::string::npos);
    EXPECT_EQ(console.find("8461"), std::string::npos);
    QByteArray log = root.readFile(kEventLogPath);
    EXPECT_FALSE(log.contains("8462"));
    EXPECT_FALSE(log.contains("8461"));
}

// Mode closes the page and the menu page listed for it, then the user modes.
TEST_F(MenuPagesTest, ModeClosesThePageAndItsMenu) {
    struct Case {
        const char* keys;  // from the settings menu to the page
        int page;
    };
    const Case cases[] = {
        {"", PageId::Option},
        {"O", PageId::OutputSet},
        {"RRR O", PageId::LinkOption},
        {"L O", PageId::AdvancedOption},
        // Opened from the settings menu, which must not stay open under the
        // user modes.
        {"RRRR O", PageId::ImageQuality},
    };
    standIn(PageId::CustomMode, PageId::Main);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        g_mode_shortcut_key = 0;
        openOption();
        type(c.keys);
        ASSERT_EQ(topId(), c.page);
        type("M");
        EXPECT_EQ(Pages::open(c.page), nullptr);
        EXPECT_EQ(Pages::open(PageId::Option), nullptr);
        EXPECT_NE(Pages::open(PageId::CustomMode), nullptr);  // shown, not modal
        EXPECT_EQ(top(), nullptr);
        EXPECT_EQ(int(g_page_focus), PageId::CustomMode);
        EXPECT_EQ(g_mode_shortcut_key, 1);
        delete Pages::open(PageId::CustomMode);
        panel_test::settle();
    }
}

// Back lets the page below set its texts again, except from the link menu.
TEST_F(MenuPagesTest, BackRedrawsTheMenuBelow) {
    struct Case {
        const char* keys;  // from the settings menu
        bool redraws;
    };
    const Case cases[] = {{"O", true}, {"L O", true}, {"RRRR O", true}, {"RRR O", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        g_language = 1;
        openOption();
        type(c.keys);
        g_language = 0;  // not yet followed by the settings menu below
        type("B");
        ASSERT_EQ(topId(), PageId::Option);
        EXPECT_EQ(g_option->titleText(), c.redraws ? QString("设置") : QString("Setting"));
        delete Pages::open(PageId::Option);
        panel_test::settle();
    }
    auto* mainWindow = new StandIn(PageId::Main, PageId::Home, nullptr);
    openOption();
    type("B");
    EXPECT_EQ(mainWindow->redraws, 1);
    delete mainWindow;
}

// A stick's partition arriving while the settings menu is the page shown
// takes the menu back to the main window. Another device, or another page on
// top, moves nothing. The watcher's codes come as start-up connects them.
TEST_F(MenuPagesTest, StickReadyLeavesTheSettingsMenu) {
    UsbServer usb;
    QObject::connect(&usb, &UsbServer::sig_usb_update, SyncUpdate::pInstance(),
                     &SyncUpdate::para_sync, Qt::QueuedConnection);
    ASSERT_EQ(usb.initialize(), 0);
    const std::string keyboard("add@/devices/platform/soc/usb0/usb1/1-2\0ACTION=add\0", 50);
    struct Case {
        const char* name;
        const char* keys;  // from the settings menu
        bool stick;        // else a keyboard
        int top;
        int pageFocus;
    } cases[] = {
        {"stick, settings menu shown", "", true, kNone, PageId::Main},
        {"keyboard, settings menu shown", "", false, PageId::Option, PageId::Option},
        {"stick, a page above the menu", "O", true, PageId::OutputSet, PageId::OutputSet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openOption();
        type(c.keys);
        if (c.stick) {
            ASSERT_TRUE(root.board().plugStick());
        } else {
            root.board().pushHotplugEvent(keyboard);
        }
        if (c.top == kNone) {
            EXPECT_TRUE(runUntil([] { return top() == nullptr; }));
        }
        runUntil([] { return false; }, 200);  // every code of the plug handled
        EXPECT_EQ(topId(), c.top);
        EXPECT_EQ(int(g_page_focus), c.pageFocus);
        EXPECT_EQ(g_option == nullptr, c.top == kNone);
        for (int id = 0; id < PageId::Count; ++id) delete Pages::open(id);
        panel_test::settle();
        if (c.stick) {
            ASSERT_TRUE(root.board().pullStick());
        }
        runUntil([] { return false; }, 100);
    }
}

TEST_F(MenuPagesTest, OutputSetShowsTheScreenSizeAndFollowsSyncs) {
    set(ImageMap::kLedWidth, 1024);
    set(ImageMap::kLedHeight, 512);
    openOption();
    type("O");
    EXPECT_EQ(g_outputset->hintText(), "LED Screen can be set:1024x512");
    set(ImageMap::kLedWidth, 2048);  // from the PC tool while the menu is shown
    sync();
    EXPECT_EQ(g_outputset->hintText(), "LED Screen can be set:2048x512");
    set(ImageMap::kLanguage, 2);
    sync();
    EXPECT_EQ(g_outputset->hintText(), "Текущий размер LED (px): 2048x512");
}

// Every text of each page follows the language byte of the parameter image
// through a sync; any language other than 0-3 reads as English.
TEST_F(MenuPagesTest, LanguageSwitchChangesEveryText) {
    struct PageCase {
        const char* keys;  // from the settings menu
        int page;
        const char* englishTitle;
    };
    const PageCase pages[] = {
        {"", PageId::Option, "Setting"},
        {"O", PageId::OutputSet, "Output Seeting"},
        {"L O", PageId::AdvancedOption, "Advanced Settings"},
        {"RRR O", PageId::LinkOption, "Communication"},
        {"RRRR O", PageId::ImageQuality, "Image quality"},
    };
    const int languages[] = {1, 0, 2, 3, 5};
    for (const PageCase& p : pages) {
        SCOPED_TRACE(p.page);
        openOption();
        type(p.keys);
        ASSERT_EQ(topId(), p.page);
        auto* page = qobject_cast<MenuPage*>(top());
        // What each text or picture widget shows, by widget name.
        std::map<int, std::map<QString, QString>> shown;
        for (int language : languages) {
            set(ImageMap::kLanguage, language);
            sync();
            for (QWidget* w : page->findChildren<QWidget*>()) {
                QString text;
                if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
                if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
                shown[language][w->objectName()] = text + "|" + MenuPage::imageOf(w);
            }
        }
        EXPECT_EQ(shown[5], shown[1]);
        EXPECT_EQ(page->titleText(), p.englishTitle);
        for (const auto& [name, english] : shown[1]) {
            SCOPED_TRACE(name.toStdString());
            if (name == "label_ok" || name == "label_back") continue;  // language-free hints
            QSet<QString> distinct;
            for (int language : {0, 1, 2, 3}) distinct.insert(shown[language][name]);
            EXPECT_EQ(distinct.size(), 4) << english.toStdString();
        }
        EXPECT_EQ(shown[1]["label_ok"], "|:/png/OK_Enter.png");
        EXPECT_EQ(shown[1]["label_back"], "|:/png/back_return.png");
        delete Pages::open(PageId::Option);
        panel_test::settle();
    }
}

TEST_F(MenuPagesTest, SettingsMenuImagesCarryTheLanguagePrefix) {
    struct Case {
        int language;
        const char* outputSet;
        const char* advance;
    };
    const Case cases[] = {
        {0, ":/png/output_set.png", ":/png/AdvanceButton.png"},
        {1, ":/png/en_output_set.png", ":/png/en_advance_option.png"},
        {2, ":/png/ru_output_set.png", ":/png/ru_AdvanceButton.png"},
        {3, ":/png/vn_output_set.png", ":/png/vn_AdvanceButton.png"},
        {5, ":/png/en_output_set.png", ":/png/en_advance_option.png"},
    };
    openOption();
    for (const Case& c : cases) {
        g_language = static_cast<uint8_t>(c.language);
        g_option->language_changed();
        EXPECT_EQ(MenuPage::imageOf(g_option->entry(Option::OutputSetEntry)), c.outputSet);
        EXPECT_EQ(MenuPage::imageOf(g_option->entry(Option::AdvanceEntry)), c.advance);
    }
}

}  // namespace
