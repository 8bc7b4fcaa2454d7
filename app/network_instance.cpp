// The process's TCP link, kept apart so that tests can build links on their
// own pass-through without the sending-card manager.
#include "app/fpga_pass_through.h"
#include "app/startup_board.h"
#include "transport/network_manage.h"

networkManage* networkManage::p_networkManage = nullptr;

namespace {
std::string listenAddress;
}

void setControlListenAddress(const std::string& address) { listenAddress = address; }

networkManage* networkManage::pInstance() {
    if (!p_networkManage) {
        networkManage::Options options = Options::fromGlobals();
        options.listenAddress = listenAddress;
        p_networkManage = new networkManage(options, FpgaPassThrough::instance());
    }
    return p_networkManage;
}
