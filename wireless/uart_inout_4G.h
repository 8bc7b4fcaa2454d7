#pragma once
#include <memory>
#include <string>

#include "transport/uart_inout.h"
#include "wireless/message_deal_4g.h"

// The 4G module's link: control frames on serial port 1, cut, checked,
// passed through or dispatched like those of the serial control link, with
// the cloud link's code, so that command 0xC4 reaches the cloud commands.
class Qz_uart_inout_4G {
public:
    static constexpr int kPortNumber = 1;
    // Names this link to the sending card's answers (the serial link is 1).
    static constexpr uint8_t kPassNumber = 4;

    // The process's link, on the sending card's pass-through, created on first use.
    static Qz_uart_inout_4G* pInstance();
    static Qz_uart_inout_4G* p_uart_inout_4G;

    // The serial link's options for port 1 with the cloud link's codes.
    static Qz_uart_inout::Options options(Qz_uart_inout::Options base);

    Qz_uart_inout_4G(const Qz_uart_inout::Options& options, PassThroughPort& port);
    ~Qz_uart_inout_4G();
    Qz_uart_inout_4G(const Qz_uart_inout_4G&) = delete;
    Qz_uart_inout_4G& operator=(const Qz_uart_inout_4G&) = delete;

    // Installs the cloud commands, opens the port and starts receive_thread_4G;
    // 255 when the port cannot be opened (the link stays inactive).
    int initialize();
    void stop();

    bool active() const { return link_.active(); }
    std::string devicePath() const { return link_.devicePath(); }
    const message_deal_4g& cloud() const { return cloud_; }

private:
    message_deal_4g cloud_;
    Qz_uart_inout link_;
    bool installed_ = false;
};
