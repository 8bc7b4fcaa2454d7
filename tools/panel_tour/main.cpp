// Renders every page of the panel that is built, in the four languages, to
// PNG files: what a user sees on the device, without the device.
//   panel_tour OUT_DIR
// writes OUT_DIR/<zh|en|ru|vn>/<page>.png.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>

#include "core/global.h"
#include "core/image_map.h"
#include "core/kelrampara.h"
#include "core/net_identity.h"
#include "core/paths.h"
#include "ledout/fpga_manage.h"
#include "ledout/upgrade_report.h"
#include "ui/ageing_log.h"
#include "ui/custommode.h"
#include "ui/edidset.h"
#include "ui/firmware_usbgrade.h"
#include "ui/firmwareupdate.h"
#include "ui/imagelayout.h"
#include "ui/lcd_touch.h"
#include "ui/ledset.h"
#include "ui/linkwlan.h"
#include "ui/lockwindow.h"
#include "ui/mainwindow.h"
#include "ui/numberkeyboard.h"
#include "ui/page_ids.h"
#include "ui/page_registry.h"
#include "ui/panel_keys.h"
#include "ui/panel_pages.h"
#include "ui/qroundprogressbar.h"
#include "ui/smartmapping.h"
#include "ui/tip.h"
#include "ui/ui_globals.h"
#include "video/omenu.h"

namespace {
namespace M = ImageMap;

struct PageName {
    int id;
    const char* file;
};
const PageName kPages[] = {
    {PageId::MachineState, "machinestate"},
    {PageId::InputChoose, "inputchoose"},
    {PageId::CustomMode, "custommode"},
    {PageId::Option, "option"},
    {PageId::OutputSet, "outputset"},
    {PageId::InputCut, "inputcut"},
    {PageId::EdidSet, "edidset"},
    {PageId::ImageLayout, "imagelayout"},
    {PageId::LinkOption, "linkoption"},
    {PageId::ImageQuality, "imagequality"},
    {PageId::AdvancedOption, "advancedoption"},
    {PageId::LedSet, "ledset"},
    {PageId::NetSet, "netset"},
    {PageId::LcdShow, "lcdshow"},
    {PageId::TestChart, "test_chart"},
    {PageId::OtherSetup, "othersetup"},
    {PageId::Factory, "factory"},
    {PageId::Quality, "quality"},
    {PageId::Temperature, "temperature"},
    {PageId::LinkCom, "linkcom"},
    {PageId::LinkWlan, "linkwlan"},
    {PageId::FactoryAge, "factoryage"},
    {PageId::SmartMapping, "smartmapping"},
    {PageId::RcvRecovery, "rcv_recovery"},
    {PageId::FirmwareUsbGrade, "firmware_usbgrade"},
};
const char* const kLanguages[] = {"zh", "en", "ru", "vn"};

// A device with something to show: an LED screen, two windows on two
// sources, one of them cropped, three stored user modes and a USB stick.
void sampleDevice() {
    KelRamPara* k = KelRamPara::pInstance();
    k->set(M::kLedWidth, 1920);
    k->set(M::kLedHeight, 1080);
    k->set(M::kBrightness, 80);
    k->set(M::kContrast, 50);
    for (int s : {1, 2}) {
        k->set(M::inputTiming(s).width, 1920);
        k->set(M::inputTiming(s).height, 1080);
        k->set(M::inputTiming(s).refresh, 60);
    }
    for (int s = 0; s < 4; ++s) {
        k->set(M::edidTiming(s).width, s == 3 ? 3840 : 1920);
        k->set(M::edidTiming(s).height, s == 3 ? 2160 : 1080);
        k->set(M::edidTiming(s).refresh, s == 2 ? 30 : 60);
    }
    k->set(M::window(0).enable, 1);
    k->set(M::window(0).source, 1);
    k->set(M::window(0).sound, 0x80FF);
    k->set(M::window(1).enable, 1);
    k->set(M::window(1).source, 2);
    k->set(M::window(1).flagsLow, 0x02);
    k->set(M::window(1).x, 960);
    k->set(M::window(1).width, 960);
    k->set(M::window(1).height, 540);
    k->set(M::window(1).attribute, 2);
    k->set(M::window(1).dotByDot, 1);
    k->set(M::window(1).dbdMode, 9);
    NetIdentity::setAddress("192.168.0.100", "255.255.255.0", "192.168.0.1");
    NetIdentity::setBarcode("KEL-R9-24121300042");
    // A running sending card of FPGA version 05.13.12.2024 with links on outputs 1, 2 and 4.
    auto* regs = fpga_manage::pInstance()->MCU_REG_func[0];
    regs[fpga_manage::kRegState] = fpga_manage::kStateRunning;
    const uint8_t version[] = {0x05, 0x13, 0x12, 0x24};
    for (int i = 0; i < 4; ++i) regs[28 + i] = version[i];
    regs[128] = 0x0B;
    for (int slot : {0, 2, 5}) {
        k->set(M::kModeSaveRequest, 0);
        k->set(M::kOsdEnable, slot == 5 ? 1 : 0);  // mode 6 carries a banner
        k->writeModeFile(slot, false);
    }
    k->set(M::kOsdEnable, 0);
    OSD_LIST banner;
    banner.name = "banner";
    banner.osdcount = banner.oactcount = 1;
    OMENU_PARA& b = banner.entry[0];
    b.used = true;
    b.status = "on";
    b.x = 0, b.y = 960, b.w = 1920, b.h = 120;
    b.effect = 4, b.speed = 3, b.startx = 16, b.starty = 8, b.wordspace = 2, b.verticalspace = 4;
    b.texts = "Welcome";
    save_json_omenu("/data/modes/MO06.json", banner);
    k->setCurrentMode(3);
    // A stick with two packages in the folder the update page looks in.
    g_usb_grade_path = "KEL-R9";
    for (const char* name :
         {"/mnt/usb1/KEL-R9/R9_full_240728.KEL", "/mnt/usb1/KEL-R9/R9_font.KELZK"}) {
        QString path = Paths::map(name);
        Paths::ensureParent(path);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write("package");
    }
    QDir().mkpath(Paths::map("/mnt/usb1/backup"));
    // Two hours of ageing samples with a link that drops a little now and then.
    const QDateTime start(QDate(2026, 12, 13), QTime(9, 0));
    uint8_t counter = 0;
    for (int i = 0; i < 40; ++i) {
        counter = static_cast<uint8_t>(counter + (i % 7 == 3 ? 4 : 1));
        AgeingLog::addSample(0x1D, 0x42, counter, start.addSecs(180 * i));
    }
}

// The panel as the LCD shows it: the windows over one another.
QImage panel(std::initializer_list<QWidget*> windows) {
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    QPoint origin = g_mainwindow->geometry().topLeft();
    for (QWidget* w : windows)
        if (w && w->isVisible()) p.drawPixmap(w->geometry().topLeft() - origin, w->grab());
    return image;
}

bool save(const QImage& image, const QString& dir, const char* name) {
    QString path = dir + "/" + name + ".png";
    if (!image.save(path)) {
        std::fprintf(stderr, "panel_tour: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// The USB update choosing its folder, asking before it starts, the page
// after an upgrade that failed, and the window while one runs.
bool tourUsbUpdate(QWidget* main, const QString& dir) {
    if (!showPage(PageId::FirmwareUsbGrade, main)) return true;
    bool ok = true;
    lcd_touch::deliverKey(PanelKey::Ok);
    ok &= save(panel({g_firmware_usbgrade}), dir, "firmware_usbgrade_folder");
    lcd_touch::deliverKey(PanelKey::Ok);
    lcd_touch::deliverKey(PanelKey::Right);
    lcd_touch::deliverKey(PanelKey::Ok);
    ok &= save(panel({g_firmware_usbgrade}), dir, "firmware_usbgrade_confirm");
    lcd_touch::deliverKey(PanelKey::Back);

    UpgradeReport::begin();
    UpgradeReport::note("downing ,Dont power off !!\r\n 10:2:3");
    UpgradeReport::note("FPGA A: written and read back");
    UpgradeReport::note("R9_font.KELZK: an entry points past the end of the file, nothing written",
                        true);
    UpgradeReport::note("downing over \r\n    10:3:41");
    UpgradeReport::finish();
    g_firmware_usbgrade->syncUpdate(104);
    ok &= save(panel({g_firmware_usbgrade}), dir, "firmware_usbgrade_result");

    UpgradeReport::begin();
    UpgradeReport::setItem("FPGA A");
    UpgradeReport::setPercent(42);
    firmware_update_start(main);
    ok &= save(panel({firmwareUpdateWindow()}), dir, "firmwareupdate");
    firmware_update_over();
    UpgradeReport::begin();  // nothing of it stays for the next language
    UpgradeReport::finish();
    delete g_firmware_usbgrade;
    return ok;
}

// Types `digits` on the open number pad with the panel keys, then confirms.
void typeOnPad(const char* digits) {
    auto padKey = [](int index) {
        for (int i = 0; i < NumberKeyboard::KeyCount && g_numberkeyboard->focusIndex() != index;
             ++i)
            lcd_touch::deliverKey(PanelKey::Right);
        lcd_touch::deliverKey(PanelKey::Ok);
    };
    for (const char* c = digits; *c; ++c) padKey(*c == '0' ? NumberKeyboard::Digit0 : *c - '1');
    padKey(NumberKeyboard::Confirm);
}

// The LED page with the pad over it and after a size out of range; the
// network page refusing an address; a panel time-out being changed.
bool tourSettings(QWidget* main, const QString& dir) {
    bool ok = true;
    if (showPage(PageId::LedSet, main) && g_ledset && g_numberkeyboard) {
        QWidget* page = g_ledset;
        lcd_touch::deliverKey(PanelKey::Ok);
        lcd_touch::deliverKey(PanelKey::Right);
        lcd_touch::deliverKey(PanelKey::Ok);
        ok &= save(panel({page, g_numberkeyboard}), dir, "ledset_keyboard");
        typeOnPad("0000");  // 10000 wide
        ok &= save(panel({page}), dir, "ledset_limited");
        delete page;
    }
    if (showPage(PageId::LinkWlan, main) && g_linkwlan) {
        QWidget* page = g_linkwlan;
        for (int i = 0; i < 3; ++i) lcd_touch::deliverKey(PanelKey::Right);
        lcd_touch::deliverKey(PanelKey::Ok);
        typeOnPad("255");
        while (g_linkwlan->focusIndex() != linkwlan::ApplyButton)
            lcd_touch::deliverKey(PanelKey::Right);
        lcd_touch::deliverKey(PanelKey::Ok);
        ok &= save(panel({page}), dir, "linkwlan_refused");
        delete page;
    }
    if (showPage(PageId::LcdShow, main)) {
        QWidget* page = Pages::open(PageId::LcdShow);
        lcd_touch::deliverKey(PanelKey::Ok);
        lcd_touch::deliverKey(PanelKey::Right);
        ok &= save(panel({page}), dir, "lcdshow_editing");
        lcd_touch::deliverKey(PanelKey::Back);
        delete page;
    }
    return ok;
}

// Smart mapping with the pad over a field, a value refused, and a job running.
bool tourSmartMapping(QWidget* main, const QString& dir) {
    if (!showPage(PageId::SmartMapping, main) || !g_smartmapping || !g_numberkeyboard) return true;
    SmartMapping* page = g_smartmapping;
    bool ok = true;
    auto padKey = [](int index) {
        for (int i = 0; i < NumberKeyboard::KeyCount && g_numberkeyboard->focusIndex() != index;
             ++i)
            lcd_touch::deliverKey(PanelKey::Right);
        lcd_touch::deliverKey(PanelKey::Ok);
    };
    lcd_touch::deliverKey(PanelKey::Ok);  // the rows field
    padKey(NumberKeyboard::Digit0);
    ok &= save(panel({page, g_numberkeyboard}), dir, "smartmapping_keyboard");
    padKey(NumberKeyboard::Confirm);
    while (page->focusIndex() != SmartMapping::Send) lcd_touch::deliverKey(PanelKey::Right);
    lcd_touch::deliverKey(PanelKey::Ok);
    ok &= save(panel({page}), dir, "smartmapping_refused");

    while (page->focusIndex() != SmartMapping::Rows) lcd_touch::deliverKey(PanelKey::Right);
    lcd_touch::deliverKey(PanelKey::Ok);
    padKey(0);  // "1"
    padKey(NumberKeyboard::Confirm);
    while (page->focusIndex() != SmartMapping::Send) lcd_touch::deliverKey(PanelKey::Right);
    lcd_touch::deliverKey(PanelKey::Ok);  // queued for a manager that does not run here
    QRoundBarSync::instance()->para_sync(42);
    ok &= save(panel({page}), dir, "smartmapping_running");
    QRoundBarSync::instance()->para_sync(100);
    delete page;
    return ok;
}
// The user modes on an empty slot, on a stored one with a banner while a
// button is chosen; the EDID panel and a timing it refuses; the layout of
// the second window.
bool tourLayoutPages(QWidget* main, const QString& dir) {
    bool ok = true;
    if (showPage(PageId::CustomMode, main) && g_custommode) {
        CustomMode* page = g_custommode;
        lcd_touch::deliverKey(PanelKey::Right);  // slot 4: empty
        ok &= save(panel({page}), dir, "custommode_empty");
        lcd_touch::deliverKey(PanelKey::Right);
        lcd_touch::deliverKey(PanelKey::Right);  // slot 6: stored with a banner
        lcd_touch::deliverKey(PanelKey::Ok);
        lcd_touch::deliverKey(PanelKey::Right);
        ok &= save(panel({page}), dir, "custommode_buttons");
        delete page;
    }
    if (showPage(PageId::EdidSet, main) && g_edidset && g_numberkeyboard) {
        EDIDset* page = g_edidset;
        lcd_touch::deliverKey(PanelKey::Right);
        lcd_touch::deliverKey(PanelKey::Ok);  // HDMI1's panel
        ok &= save(panel({page}), dir, "edidset_panel");
        lcd_touch::deliverKey(PanelKey::Ok);  // W on the pad
        for (int digit : {4, 0, 9, 6}) {
            const int index = digit == 0 ? NumberKeyboard::Digit0 : digit - 1;
            for (int i = 0; i < NumberKeyboard::KeyCount && g_numberkeyboard->focusIndex() != index;
                 ++i)
                lcd_touch::deliverKey(PanelKey::Right);
            lcd_touch::deliverKey(PanelKey::Ok);
        }
        while (g_numberkeyboard->focusIndex() != NumberKeyboard::Confirm)
            lcd_touch::deliverKey(PanelKey::Right);
        lcd_touch::deliverKey(PanelKey::Ok);
        lcd_touch::deliverKey(PanelKey::Left);  // Save
        lcd_touch::deliverKey(PanelKey::Ok);
        ok &= save(panel({page}), dir, "edidset_refused");
        delete page;
    }
    if (showPage(PageId::ImageLayout, main) && g_imagelayout) {
        lcd_touch::deliverKey(PanelKey::Right);
        ok &= save(panel({g_imagelayout}), dir, "imagelayout_window2");
        delete g_imagelayout;
    }
    return ok;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: panel_tour OUT_DIR\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    g_debugSwitch = 0;  // no key log on the console
    QApplication app(argc, argv);
    QTemporaryDir root;
    Paths::setRoot(root.path());
    QDir().mkpath(root.path() + "/data/modes");
    sampleDevice();
    registerPanelPages();
    bool ok = true;
    for (int language = 0; language < 4; ++language) {
        g_language = static_cast<uint8_t>(language);
        QString dir = QString("%1/%2").arg(argv[1], kLanguages[language]);
        QDir().mkpath(dir);

        auto* main = new MainWindow();
        g_mainwindow = main;
        main->show();
        // The number pad on the right half of the panel, as start-up places it.
        const QRect area = main->geometry();
        g_numberkeyboard->setGeometry(
            QRect(QPoint(area.x() + 160, area.y()), QPoint(area.x() + 319, area.y() + 239)));
        auto* home = new LockWindow();
        home->show();
        ok &= save(panel({home}), dir, "home");
        delete home;
        // A test pattern left on covers window 1.
        KelRamPara::pInstance()->set(ImageMap::kTestPattern, 6);
        home = new LockWindow();
        home->show();
        ok &= save(panel({home}), dir, "home_pattern");
        delete home;
        KelRamPara::pInstance()->set(ImageMap::kTestPattern, 0);
        ok &= save(panel({main}), dir, "main");

        lcd_touch::deliverKey(PanelKey::Left);
        lcd_touch::deliverKey(PanelKey::Ok);  // tools
        ok &= save(panel({main}), dir, "main_tools");
        lcd_touch::deliverKey(PanelKey::Left);
        lcd_touch::deliverKey(PanelKey::Ok);  // save a user mode
        ok &= save(panel({main}), dir, "main_usermode_save");
        lcd_touch::deliverKey(PanelKey::Back);
        lcd_touch::deliverKey(PanelKey::Left);
        lcd_touch::deliverKey(PanelKey::Ok);  // call a user mode
        ok &= save(panel({main}), dir, "main_usermode_call");
        lcd_touch::deliverKey(PanelKey::Back);
        lcd_touch::deliverKey(PanelKey::Back);

        for (int type : {1, 3}) {
            showNotice(type);
            ok &= save(panel({main, g_tip}), dir, type == 1 ? "notice_done" : "notice_usb");
            g_tip->hide();
            g_tip_flag = 0;
        }

        for (const PageName& page : kPages) {
            QWidget* w = Pages::create(page.id, main);
            if (!w) continue;
            g_page_focus = static_cast<uint8_t>(page.id);
            w->show();
            ok &= save(panel({w}), dir, page.file);
            delete w;
        }
        ok &= tourUsbUpdate(main, dir);
        ok &= tourSmartMapping(main, dir);
        ok &= tourLayoutPages(main, dir);
        ok &= tourSettings(main, dir);
        delete main;
        g_mainwindow = nullptr;
    }
    return ok ? 0 : 1;
}
