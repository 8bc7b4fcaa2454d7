// The process's TCP link, kept apart so that tests can build links on their
// own pass-through without the sending-card manager.
#include "app/fpga_pass_through.h"
#include "transport/network_manage.h"

networkManage* networkManage::p_networkManage = nullptr;

networkManage* networkManage::pInstance() {
    if (!p_networkManage)
        p_networkManage = new networkManage(Options::fromGlobals(), FpgaPassThrough::instance());
    return p_networkManage;
}
