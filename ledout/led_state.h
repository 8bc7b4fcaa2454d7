#pragma once
#include <atomic>
#include <cstdint>

// State the sending-card manager shares with the protocol handlers, pages and
// jobs. Single-byte flags are read without locks, as the other flags.
struct LedChangeRecord {
    std::atomic<uint8_t> search_request{0};  // 1: search now, without waiting for the period
    std::atomic<uint8_t> search_enable{15};  // searches run only while this is 15
    std::atomic<uint8_t> search_enable2{15};
    std::atomic<uint32_t> search_time{0};
    std::atomic<uint32_t> bri_time{0};
    std::atomic<uint32_t> onoff_time{0};
    std::atomic<uint32_t> bring_up_time{0};
    std::atomic<uint32_t> link_check_time{0};
};
extern LedChangeRecord g_change;

// Receiving-card job descriptor, owned by the manager thread: byte 0 job
// (1 smart mapping, 2 recovery load, 3 save, 4 mapping enable, 5 recovery
// check, 6 recovery; anything else none), byte 1 step (the USB upgrade's
// steps while it runs), 2 port, 8 card number, 10 card count of the port,
// 12-13 length of the last frame built, 16 mapping-enable value, 20-23 time
// of the last step, 26 card given by the caller, 30-31 recovery check value.
// Pages start jobs through fpga_manage::start_job, never by writing here.
constexpr int kSendParaSize = 64;
extern uint8_t g_send_para[kSendParaSize];
