#pragma once
#include <cstddef>
#include <cstdint>

#include "protocol/protocol_phy.h"

// Link codes handed to the dispatcher.
namespace Link {
constexpr int kControl = 5;  // TCP, UDP and serial control links
constexpr int kCloud = 4;    // the 4G cloud link
}  // namespace Link

// Turns one accepted frame body into an action and an answer payload. One
// object per link; handlers work on the process-wide managers.
//
// Every handler takes the body and its length (header and payload, no check
// byte), writes its answer payload in place from byte 10 on and returns the
// payload length. Byte 10 of an answer is the status: 0 done, 1 refused.
class message_deal {
public:
    // `body` holds the header and payload (no check byte), `length` bytes, in a
    // buffer of at least Frame::kMaxBody + 1 bytes: the answer payload is
    // written in place from byte 10 on. Returns the answer payload length.
    int message_group_deal(uint8_t* body, size_t length, int link);

    // The answer and its check byte must fit the Frame::kMaxBody + 1 buffer.
    static constexpr size_t kMaxAnswer = Frame::kMaxBody - Frame::kHeaderSize;

    // ---- registers ----
    static int write_register(uint8_t* body, size_t length);
    static int read_register(uint8_t* body, size_t length);
    // Register action of local register `reg` after a write with `mask`:
    // 0 done, 1 when the register has no action.
    static uint8_t reg_cmd_run(int reg, uint8_t mask);
    static void REG_mcu_flag(uint8_t mask);  // register 11: apply parameters
    static void RegUpdate0E(uint8_t mask);   // register 14: application and system control
    static void RegUpdate10(uint8_t mask);   // register 16: restore factory parameters

    // ---- flash ----
    static int cmd_erase_flash(uint8_t* body, size_t length);
    static int cmd_write_flash(uint8_t* body, size_t length);
    static int cmd_read_flash(uint8_t* body, size_t length);

    // ---- identity and network settings ----
    // 0xA4: Ethernet settings (sub 1), discovery (3), device information (16).
    static int net_commands(uint8_t* body, size_t length);
    // 0xA2: set (sub 30) and read (31) the bar code.
    static int barcode_commands(uint8_t* body, size_t length);

    // ---- the clock ----
    // Sets the date and time (BCD from byte 10) through the board's shell.
    static int write_rtc_time(uint8_t* body, size_t length);

    // ---- sending-card identity and reload ----
    static int get_card_version(uint8_t* body, size_t length);
    static int get_card_uid(uint8_t* body, size_t length);
    static int start_update(uint8_t* body, size_t length);

    // ---- parameter RAM ----
    static int write_ram(uint8_t* body, size_t length);
    static int read_ram(uint8_t* body, size_t length);
    static int vedio_write_single_para(uint8_t* body, size_t length);
    static int param_save(uint8_t* body, size_t length);
    // Adopts the LED screen size of the sending card as canvas and window 0.
    static void set_para_sync();
    // Refreshes the sending card's extended RAM image before it is read.
    static void FPGA_Ex_ram_update();
    // Date and time into the extended RAM image.
    static void Time_to_RAM();
};
