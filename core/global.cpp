/*
 * Defines the process-wide settings, flags and buffers declared in global.h, with their start
 * values, and implements debugPrint. The atomics give other threads whole-value reads and writes.
 * The QString, QStringList and plain-array globals have no locking of their own, so whoever uses
 * them across threads must order access.
 */
#include "core/global.h"

#include <cstdarg>
#include <cstdio>

// A start value of 254 means debugPrint output is on from start-up until another value is stored.
std::atomic<uint8_t> g_debugSwitch{254};
std::atomic<int32_t> g_port{5005};
// Starts equal to g_port; Utils::getIPAddress later sets both to the configured port.
std::atomic<int32_t> g_int_tcp_port{5005};
std::atomic<uint8_t> g_networkMode{1};
std::atomic<uint8_t> g_udpnetmode{1};
std::atomic<int32_t> g_BPS{115200};
std::atomic<int32_t> g_dataLen{32};
// 255 is the header's "none": no pass-through port at start.
std::atomic<uint8_t> g_passby_trans_port{255};
std::atomic<uint8_t> ScreenState{1};
std::atomic<uint8_t> g_force_bkcolor{1};
// Only the first twelve entries are listed; aggregate initialisation zero-fills the other 388.
uint8_t prnEn[400] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0, 0x80, 0x80, 0x80, 0x80, 0x80};

QString g_str_ip = "192.168.1.199";
QString g_srt_mask = "255.255.255.0";
QString g_str_gateway = "192.168.1.1";
QString g_str_mac = "FF:FF:FF:FF:FF:FF";
QString g_str_barcode;
QString g_str_wifi_ip = "192.168.22.101";
QString g_check_edid;
QString g_usb_grade_path;
QString g_eMov_cloudserverip;
QString g_eMov_clouduserid;
QString g_eMov_controllername;
QStringList factoryage_log;

std::atomic<uint8_t> g_check_source{0};
std::atomic<int32_t> g_eMov_cloudserverport{0};
std::atomic<int32_t> g_kel_max_pixel{0};
std::atomic<uint8_t> g_eMov_cloud{0};

TickClock G_timeTicks;
std::atomic<uint32_t> G_reboot_tickTicks{0};
std::atomic<uint8_t> g_app_reset_flag{0};
std::atomic<uint32_t> G_factoryage_ticks{0};
std::atomic<uint8_t> pc_cmd_valid{0};
std::atomic<uint32_t> pc_cmd_time{0};
std::atomic<uint8_t> g_page_focus{0};
std::atomic<uint8_t> g_language{0};
std::atomic<uint8_t> g_update_flag{0};
std::atomic<uint8_t> g_update_status{0};
std::atomic<uint8_t> g_usb_grade{0};
std::atomic<uint8_t> g_fpga_c331_start{0};
std::atomic<uint8_t> g_set_led_para{0};
std::atomic<uint8_t> g_set_led_setup{0};
std::atomic<uint8_t> g_freeze_out{0};
std::atomic<uint8_t> g_tip_flag{0};
std::atomic<uint8_t> g_osd_update{0};
std::atomic<uint32_t> g_untouched_time{0};
uint8_t g_cut_source_state[30] = {};
uint8_t g_4G_RAM[256] = {};
uint8_t g_pid[32] = {};
// A 5 MiB buffer (5242880 = 5 * 1024 * 1024) in static storage, zeroed before main runs.
uint8_t fileBuf_tarvo[kFileBufSize] = {};

QWidget* g_mainwindow = nullptr;
QWidget* g_lockwindow = nullptr;

// Returns at once unless the switch holds 254. Otherwise it passes the variable arguments to
// vfprintf on stdout and flushes, so each message appears immediately even when stdout goes to a
// pipe or a file.
void debugPrint(const char* format, ...) {
    if (g_debugSwitch != 254) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fflush(stdout);
}
