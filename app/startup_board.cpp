/*
 * Assembles the process at start-up. installBoard picks the device files or the simulated board.
 * The start functions then create the managers and wire them to each other through callbacks
 * before initializing them. The device managers come before the network ones. The WiFi manager
 * sends its replies and takes its AT commands through the UDP link's instance. printStartupBanner
 * reports the board, the data root and each active control port.
 */
#include "app/startup_board.h"

#include <arpa/inet.h>

#include <QFile>
#include <cstdio>

#include "app/video_outputs.h"
#include "core/global.h"
#include "core/paths.h"
#include "hal/linux/linux_board.h"
#ifdef KEL_WITH_SIM_BOARD
#include "hal/sim/sim_board.h"
#endif
#include "hal/soc_registers.h"
#include "ledout/fpga_manage.h"
#include "ledout/usb_upgrade_run.h"
#include "transport/network_manage.h"
#include "transport/uart_inout.h"
#include "transport/udp_net_manage.h"
#include "video/c331_drv.h"
#include "video/c331_manage.h"
#include "video/sii9022.h"
#include "video/tarvosource.h"
#include "wireless/r27_wifi_config.h"
#include "wireless/uart_inout_4G.h"

bool installBoard(const CommandLine& cl, std::string& error) {
    if (cl.board == "device") {
        hal::setBoard(hal::createLinuxBoard());
        return true;
    }
#ifndef KEL_WITH_SIM_BOARD
    error = "this build has no simulated board (built for the device alone)";
    return false;
#else
    // The built-in description is used unless --board-config is given or sim/board.json exists
    // under the root. An explicit --board-config wins over that file.
    hal::sim::BoardConfig config = hal::sim::BoardConfig::builtIn();
    std::string configPath = cl.boardConfig;
    if (configPath.empty() && QFile::exists(Paths::map("/sim/board.json")))
        configPath = Paths::map("/sim/board.json").toStdString();
    // A file that fails to load stops start-up, and the path is put in front of the loader's
    // message.
    if (!configPath.empty() && !hal::sim::BoardConfig::fromFile(configPath, config, error)) {
        error = "simulated board " + configPath + ": " + error;
        return false;
    }
    auto board = std::make_unique<hal::sim::SimBoard>(config, Paths::map("/sim").toStdString(),
                                                      Paths::root().toStdString());
    // Tools outside the process read what the simulated scaler holds from this file.
    board->c331().setRegisterDump(Paths::map("/sim/c331_regs.bin").toStdString());
    hal::setBoard(std::move(board));
    return true;
#endif
}

// tarvosource is created first because the outputPathReady check and connectSdiPath both use its
// instance.
void startDeviceManagers() {
    tarvosource::pInstance();
    fpga_manage* fpga = fpga_manage::pInstance();
    // The scaler shares the SPI bus: before each of its transfers both FPGA
    // selects must be released, or the FPGA would hear the scaler's bytes.
    c331_drv::setFpgaChipSelectIdle([fpga] {
        namespace pads = hal::soc::pads;
        fpga->drv()->setLine(pads::kSpiSel0, pads::kPadReleased);
        fpga->drv()->setLine(pads::kSpiSel1, pads::kPadReleased);
    });
    // The sending card is driven once the receivers' resets are released.
    fpga->outputPathReady = [] {
        // The thread states are compared in order, so every state after kRelease also counts as
        // ready.
        return tarvosource::pInstance()->thread_state() >= tarvosource::kRelease;
    };
    connectSdiPath(tarvosource::pInstance()->it66121, *fpga);
    // The USB upgrade writes the OSD font into the scaler's serial flash.
    c331_manage* scaler = c331_manage::pInstance();
    ScalerFlashAccess& flash = fpga->usbUpgrade().scaler;
    // Each flash hook reads the scaler's c331_fd when it is called, not when it is wired. A handle
    // opened later by initialize is therefore the one used.
    flash.erase = [scaler](uint32_t sector, uint32_t count, int kind) {
        return scaler->erase_flash(scaler->c331_fd, sector, count, kind);
    };
    flash.write = [scaler](uint32_t address, uint32_t length, const uint8_t* data) {
        return scaler->write_flash(scaler->c331_fd, address, length, data);
    };
    flash.read = [scaler](uint32_t address, uint32_t length, uint8_t* out) {
        return scaler->read_flash(scaler->c331_fd, address, length, out);
    };
    flash.reloadFont = [scaler] { scaler->request_font_reload(); };
    connectMonitorOutput(*fpga, *SiI9022::pInstance());
    // The sending card is initialized only after all its hooks are set, and before the input
    // source and the scaler.
    fpga->initialize();
    tarvosource::pInstance()->initialize();
    // Raises g_fpga_c331_start once the scaler runs: the sending card waits for it.
    c331_manage::pInstance()->initialize();
}

// The serial line comes first, then TCP, then the 4G line.
void startNetworkManagers() {
    Qz_uart_inout::pInstance()->initialize();
    networkManage::pInstance()->initialize();
    Qz_uart_inout_4G::pInstance()->initialize();
}

void startWifiManager() {
    R27_WIFI_CONFIG* wifi = R27_WIFI_CONFIG::pInstance();
    udpnetManage* link = udpnetManage::pInstance();
    // WiFi replies are not sent here; they are queued on the UDP link for the peer that asked.
    wifi->setReplySender([link](const QByteArray& reply, const sockaddr_in& peer) {
        link->queueWifiSend(reinterpret_cast<const uint8_t*>(reply.constData()),
                            static_cast<size_t>(reply.size()), peer);
    });
    // Its files are made before the first command can change them.
    wifi->initialize();
    // Without a UDP server, no AT-command hook is installed.
    if (UdpServer* udp = link->server())
        udp->setWifiHook([wifi](const uint8_t* data, size_t length, const sockaddr_in& peer) {
            wifi->wifi_AT_cmd_manage(data, static_cast<int>(length), peer);
        });
}

void printStartupBanner(const CommandLine& cl) {
    std::printf("kelR27N up on the %s board, data under %s\n", cl.board.c_str(),
                Paths::root().toUtf8().constData());
    // Each control port is listed only when it is in use: TCP when g_networkMode is set, UDP while
    // it listens, and serial while it is active.
    if (g_networkMode) std::printf("control protocol: TCP port %d\n", g_port.load());
    if (UdpServer* udp = udpnetManage::pInstance()->server(); udp && udp->listening()) {
        // inet_ntoa returns a static buffer, and it is consumed at once by the printf.
        in_addr broadcast = udp->broadcast();
        std::printf("control protocol: UDP port %u, answers to %s\n", udp->controlPort(),
                    inet_ntoa(broadcast));
    }
    Qz_uart_inout* serial = Qz_uart_inout::pInstance();
    if (serial->active())
        std::printf("control protocol: serial line %s at %d bit/s\n", serial->devicePath().c_str(),
                    g_BPS.load());
    std::fflush(stdout);
}
