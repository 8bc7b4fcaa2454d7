// Start-up of the processor application: the managers come to life in a fixed
// order (later ones use earlier ones), then the panel, the timed duties and
// the Qt event loop. There is no orderly shutdown; the box is rebooted.
#include <unistd.h>

#include <QApplication>
#include <cstdio>

#include "app/command_line.h"
#include "app/startup_board.h"
#include "core/atomic_file.h"
#include "core/config_engine.h"
#include "core/global.h"
#include "core/kelrampara.h"
#include "core/paths.h"
#include "core/syncupdate.h"
#include "core/timed_duties.h"
#include "core/utils.h"
#include "protocol/file_transfer.h"
#include "transport/usb_server.h"
#include "ui/lcd_touch.h"
#include "ui/lockwindow.h"
#include "ui/mainwindow.h"
#include "ui/numberkeyboard.h"
#include "ui/page_refresh.h"
#include "ui/panel_pages.h"
#include "ui/panel_stacking.h"
#include "ui/pc_keyboard.h"
#include "ui/ui_globals.h"

int main(int argc, char** argv) {
    CommandLine cl = CommandLine::parse(argc, argv);
    if (cl.help) {
        std::fputs(CommandLine::usage(), stdout);
        return 0;
    }
    if (!cl.error.empty()) {
        std::fprintf(stderr, "kelR27N: %s\n%s", cl.error.c_str(), CommandLine::usage());
        return 2;
    }
    Paths::setRoot(QString::fromStdString(cl.root));
    std::string boardError;
    if (!installBoard(cl, boardError)) {
        std::fprintf(stderr, "kelR27N: %s\n", boardError.c_str());
        return 2;
    }
    // A write cut short (the box killed, a power cut) leaves its temporary
    // file: gone before anything reads or writes the data folder.
    AtomicFile::removeLeftovers(Paths::map("/data"));
    int delayMs = cl.startupDelayMs >= 0 ? cl.startupDelayMs : (cl.board == "sim" ? 0 : 2000);
    ::usleep(static_cast<useconds_t>(delayMs) * 1000);

    // The UDP link comes first, so that a PC tool finds the box as early as can be.
    setControlListenAddress(cl.listen);
    startUdpLink();
    ConfigEngine::pInstance();
    Utils::getIPAddress();
    KelRamPara::pInstance();
    // Connected before any manager or link thread runs: a change applied in
    // the first moments (before the GUI exists) is queued, not lost.
    QObject::connect(KelRamPara::pInstance(), &KelRamPara::sig_update_para, SyncUpdate::pInstance(),
                     &SyncUpdate::para_sync, Qt::QueuedConnection);
    startDeviceManagers();
    startNetworkManagers();
    startWifiManager();

    std::vector<char*> qtArgv;
    for (auto& a : cl.qtArgs) qtArgv.push_back(const_cast<char*>(a.c_str()));
    int qtArgc = static_cast<int>(qtArgv.size());
    qtArgv.push_back(nullptr);
    QApplication app(qtArgc, qtArgv.data());

    // The panel: the main window with the home screen on top of it; the
    // device always starts on the home screen. What is shown goes on top on
    // every platform, an X server without a window manager included.
    app.installEventFilter(new PanelStacking(&app));
    installPageRefresh();
    registerPanelPages();
    auto* mainWindow = new MainWindow();
    g_mainwindow = mainWindow;
    auto* home = new LockWindow();
    g_lockwindow = home;
    mainWindow->show();
    g_page_focus = 0;
    home->show();
    // The number pad takes the right half of the panel.
    const QRect panel = mainWindow->geometry();
    g_numberkeyboard->setGeometry(
        QRect(QPoint(panel.x() + 160, panel.y()), QPoint(panel.x() + 319, panel.y() + 239)));
    lcd_touch::pInstance()->initialize();
    // On a PC the keyboard stands in for the panel keys.
    if (cl.board == "sim") app.installEventFilter(new PcKeyboard(&app));

    // The reboot, ageing, update-page, notice and transfer timers live in this thread.
    TimedDuties::setTransferWatch(&FileTransfer::expireIfSilent);
    TimedDuties::start();

    // The USB watcher comes last. Connected before its thread starts: a
    // stick plugged in meanwhile is not missed.
    UsbServer::p_UsbServer = new UsbServer();
    QObject::connect(UsbServer::p_UsbServer, &UsbServer::sig_usb_update, SyncUpdate::pInstance(),
                     &SyncUpdate::para_sync, Qt::QueuedConnection);
    UsbServer::p_UsbServer->initialize();

    printStartupBanner(cl);
    return app.exec();
}
