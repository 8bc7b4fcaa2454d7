// The process's control links, kept apart so that tests can build links on
// their own pass-through without the sending-card manager.
#include "app/fpga_pass_through.h"
#include "app/startup_board.h"
#include "core/global.h"
#include "transport/network_manage.h"
#include "transport/uart_inout.h"
#include "transport/udp_net_manage.h"
#include "wireless/uart_inout_4G.h"

networkManage* networkManage::p_networkManage = nullptr;
udpnetManage* udpnetManage::p_udpnetManage = nullptr;
Qz_uart_inout* Qz_uart_inout::p_uart_inout = nullptr;
Qz_uart_inout_4G* Qz_uart_inout_4G::p_uart_inout_4G = nullptr;

namespace {
// This is the address the control listeners bind to. It is read only when udpnetManage or
// networkManage is first built, so setControlListenAddress has to run before either pInstance
// call.
std::string listenAddress;
}

void setControlListenAddress(const std::string& address) { listenAddress = address; }

// The link is built on the first call with options taken from the globals, and the stored listen
// address replaces theirs. Every link built here shares the one FpgaPassThrough instance.
networkManage* networkManage::pInstance() {
    if (!p_networkManage) {
        networkManage::Options options = Options::fromGlobals();
        options.listenAddress = listenAddress;
        p_networkManage = new networkManage(options, FpgaPassThrough::instance());
    }
    return p_networkManage;
}

udpnetManage* udpnetManage::pInstance() {
    if (!p_udpnetManage) {
        udpnetManage::Options options = Options::fromGlobals();
        options.server.listenAddress = listenAddress;
        p_udpnetManage = new udpnetManage(options, FpgaPassThrough::instance());
    }
    return p_udpnetManage;
}

Qz_uart_inout* Qz_uart_inout::pInstance() {
    if (!p_uart_inout)
        p_uart_inout = new Qz_uart_inout(Options::fromGlobals(), FpgaPassThrough::instance());
    return p_uart_inout;
}

Qz_uart_inout_4G* Qz_uart_inout_4G::pInstance() {
    if (!p_uart_inout_4G)
        p_uart_inout_4G = new Qz_uart_inout_4G(options(Qz_uart_inout::Options::fromGlobals()),
                                               FpgaPassThrough::instance());
    return p_uart_inout_4G;
}

// Creates the UDP link if it does not exist yet, then initializes it. main calls this right after
// setting the listen address.
void startUdpLink() { udpnetManage::pInstance()->initialize(); }
