#pragma once
// Process-wide settings and flags shared by the managers, links and pages.
// Flags read by other threads are atomics: each writer stores a whole value and
// readers tolerate a value one loop pass old.
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>

#include "core/tick_clock.h"

class QWidget;

// --- constant-initialised settings ---
extern std::atomic<uint8_t> g_debugSwitch;  // 254: diagnostic console output on
extern std::atomic<int32_t> g_port;         // TCP control port
extern std::atomic<int32_t> g_int_tcp_port;
extern std::atomic<uint8_t> g_networkMode;
extern std::atomic<uint8_t> g_udpnetmode;
extern std::atomic<int32_t> g_BPS;
extern std::atomic<int32_t> g_dataLen;
extern std::atomic<uint8_t> g_passby_trans_port;  // 1 serial, 2 TCP, 3 UDP, 255 none
extern std::atomic<uint8_t> ScreenState;
extern std::atomic<uint8_t> g_force_bkcolor;
extern uint8_t prnEn[400];

// --- network identity and service settings (written at start-up) ---
extern QString g_str_ip;
extern QString g_srt_mask;
extern QString g_str_gateway;
extern QString g_str_mac;
extern QString g_str_barcode;
extern QString g_str_wifi_ip;
extern QString g_check_edid;
extern QString g_usb_grade_path;
extern QString g_eMov_cloudserverip;
extern QString g_eMov_clouduserid;
extern QString g_eMov_controllername;
extern QStringList factoryage_log;

extern std::atomic<uint8_t> g_check_source;
extern std::atomic<int32_t> g_eMov_cloudserverport;
extern std::atomic<int32_t> g_kel_max_pixel;
extern std::atomic<uint8_t> g_eMov_cloud;

// --- run-time state shared between threads ---
extern TickClock G_timeTicks;  // 10 ms ticks of the monotonic clock, the same in every thread
extern std::atomic<uint32_t> G_reboot_tickTicks;
extern std::atomic<uint8_t> g_app_reset_flag;
extern std::atomic<uint32_t> G_factoryage_ticks;
extern std::atomic<uint8_t> pc_cmd_valid;
extern std::atomic<uint32_t> pc_cmd_time;
extern std::atomic<uint8_t> g_page_focus;
extern std::atomic<uint8_t> g_language;
extern std::atomic<uint8_t> g_update_flag;
extern std::atomic<uint8_t> g_update_status;
extern std::atomic<uint8_t> g_usb_grade;
extern std::atomic<uint8_t> g_fpga_c331_start;
extern std::atomic<uint8_t> g_set_led_para;
extern std::atomic<uint8_t> g_set_led_setup;
extern std::atomic<uint8_t> g_freeze_out;
extern std::atomic<uint8_t> g_tip_flag;
extern std::atomic<uint8_t> g_osd_update;
extern std::atomic<uint32_t> g_untouched_time;
extern uint8_t g_cut_source_state[30];
extern uint8_t g_4G_RAM[256];
extern uint8_t g_pid[32];
constexpr uint32_t kFileBufSize = 5242880;
extern uint8_t fileBuf_tarvo[kFileBufSize];

// --- top-level windows (null until created) ---
extern QWidget* g_mainwindow;
extern QWidget* g_lockwindow;

// printf-style console diagnostics, only while g_debugSwitch is 254.
void debugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
