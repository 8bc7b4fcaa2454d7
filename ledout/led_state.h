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

// Receiving-card job descriptor: byte 0 job (0 none), byte 1 port, byte 6
// progress, bytes 30-31 recovery check value; the rest belongs to the jobs.
constexpr int kSendParaSize = 64;
extern uint8_t g_send_para[kSendParaSize];
