/*
 * Sets up the 4G module's link as the serial link re-aimed at port 1, pass number 4 and cloud
 * dispatch, with the cloud commands installed before the port is opened and removed again by stop.
 */
#include "wireless/uart_inout_4G.h"

#include "core/log_msg.h"
#include "protocol/cloud_property.h"

Qz_uart_inout::Options Qz_uart_inout_4G::options(Qz_uart_inout::Options base) {
    base.portNumber = kPortNumber;
    base.passNumber = kPassNumber;
    base.dispatchLink = Link::kCloud;
    return base;
}

Qz_uart_inout_4G::Qz_uart_inout_4G(const Qz_uart_inout::Options& options, PassThroughPort& port)
    : link_(options, port) {}

Qz_uart_inout_4G::~Qz_uart_inout_4G() { stop(); }

int Qz_uart_inout_4G::initialize() {
    cloud_.install();
    installed_ = true;
    CloudProperty::rebuild();
    int result = link_.initialize();
    if (result != 0) writeLogMsg(1, "4G module link: serial port 1 not opened");
    return result;
}

void Qz_uart_inout_4G::stop() {
    link_.stop();
    // Guarded so that a stop before initialize, or the destructor's stop after an explicit one,
    // does not uninstall the cloud commands twice.
    if (installed_) message_deal_4g::uninstall();
    installed_ = false;
}
