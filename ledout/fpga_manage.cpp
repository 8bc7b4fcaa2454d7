#include "ledout/fpga_manage.h"

#include <map>
#include <mutex>

#include "core/log_msg.h"

fpga_manage* fpga_manage::p_fpga_manage = nullptr;

namespace {
std::mutex sinkMutex;
std::map<int, fpga_manage::AnswerSink>& sinks() {
    static std::map<int, fpga_manage::AnswerSink> table;
    return table;
}
}  // namespace

fpga_manage* fpga_manage::pInstance() {
    static std::once_flag once;
    std::call_once(once, [] { p_fpga_manage = new fpga_manage(); });
    return p_fpga_manage;
}

fpga_manage::fpga_manage() : drv_(std::make_unique<fpga_drv>()) {
    for (int u = 0; u < kUnits; ++u) {
        MCU_REG_func[u] = reg_[u];
        MCU_RAM_PARA_func[u] = para_[u];
        MCU_RAM_RX_func[u] = rx_[u];
        MCU_RAM_TX_func[u] = tx_[u];
        MCU_RAM_ETH_PARA_func[u] = eth_[u];
        MCU_RAM_ETH_BACK_PARA_func[u] = ethBack_[u];
        power_up_step[u] = 0;
    }
    for (auto& s : port_status) s = 0;
    pthread_mutex_init(&shadow_mutex_, nullptr);
    pthread_mutex_init(&passby_mutex, nullptr);
    // Without an FPGA on the bus, unit A is reported up and running so that
    // the parameter paths work against the in-memory banks.
    reg_[0][kRegState] = kStateRunning;
    power_up_step[0] = kBringUpDone;
    writeLogMsg(3, "====fpga_manage::fpga_manage()=====");
}

int fpga_manage::Dealwith1_PC_to_eth(size_t, const uint8_t*) {
    // No receiving cards behind this sending card: the frame goes nowhere.
    return 1;
}

void fpga_manage::reg_IRQ_Dealwith(int, int) {}

void fpga_manage::setAnswerSink(int linkCode, AnswerSink sink) {
    std::lock_guard<std::mutex> lock(sinkMutex);
    sinks()[linkCode] = std::move(sink);
}

fpga_manage::AnswerSink fpga_manage::answerSink(int linkCode) {
    std::lock_guard<std::mutex> lock(sinkMutex);
    auto it = sinks().find(linkCode);
    return it == sinks().end() ? AnswerSink() : it->second;
}
