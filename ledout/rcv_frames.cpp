/*
 * Builds the byte frames sent to receiving cards and keeps g_send_para, a shared byte array that
 * the job code also reads and writes. Each builder writes a ten-byte header, then its payload,
 * then a closing check byte computed over everything before it. Builders other than
 * rcv_card_cmd_create return the frame length, or 0 when the payload would push the frame past
 * kMaxFrame. The length of the last frame closed is kept low byte first in g_send_para[12] and
 * [13]. patchFrame changes one byte of a finished frame and corrects its last byte to match.
 */
#include <cstring>

#include "core/utils.h"
#include "ledout/fpga_manage.h"

uint8_t g_send_para[kSendParaSize] = {};

namespace {
// Broadcast destination: the full 12-bit card field set, with the port bits left at 0.
constexpr uint16_t kAllCards = 0x0FFF;
// Search destination; its users OR the port into bits 12-13.
constexpr uint16_t kAllCardsSearch = 0x0FFE;

// The card goes in the low 12 bits and the port in bits 12-13, so port 2, card 5 gives 0x2005;
// higher bits of either are dropped, and port 5 acts as port 1.
uint16_t cardAddress(int port, int card) {
    return static_cast<uint16_t>((card & 0x0FFF) | ((port & 3) << 12));
}

// Header of a frame built here: source 0xF000, identifier 0x67, class 1.
void header(uint8_t* buf, uint16_t dest, uint8_t portByte, uint8_t code) {
    // The destination is stored low byte first, so 0x2005 becomes 0x05, 0x20.
    buf[0] = static_cast<uint8_t>(dest);
    buf[1] = static_cast<uint8_t>(dest >> 8);
    buf[2] = 0x00;
    buf[3] = 0xF0;
    buf[4] = 0x10;
    buf[5] = 0x67;
    buf[6] = 0x01;
    buf[7] = portByte;
    buf[8] = 0x00;
    buf[9] = code;
}

// Closes a frame of `length` bytes (check byte included) and records its length.
int finish(uint8_t* buf, int length) {
    // The check byte covers every byte before it, so the frame must be fully written before finish
    // is called.
    buf[length - 1] = Utils::BCC(buf, static_cast<size_t>(length - 1));
    g_send_para[12] = static_cast<uint8_t>(length);
    g_send_para[13] = static_cast<uint8_t>(length >> 8);
    return length;
}

// Little-endian: 0x180 is written as 0x80, 0x01, 0x00, 0x00.
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace

void fpga_manage::patchFrame(uint8_t* frame, size_t length, size_t at, uint8_t value) {
    // Refuses the check byte itself and anything past it; a length of 0 is always refused.
    if (at + 1 >= length) return;
    // The last byte changes by old XOR new, so a check that is an XOR of the earlier bytes stays
    // right without going over the whole frame again.
    frame[length - 1] ^= static_cast<uint8_t>(frame[at] ^ value);
    frame[at] = value;
}

int fpga_manage::rcv_card_cmd_create(uint8_t* buf, int port) {
    // The card comes from g_send_para[8], not from an argument.
    int card = g_send_para[8];
    header(buf, cardAddress(port, card), static_cast<uint8_t>(port + 1), 0x60);
    // Same layout as a write-RAM frame: address 0x180, length 4 in two bytes, two zero bytes, then
    // four data bytes.
    put32(buf + 10, 0x180);
    buf[14] = 4;
    buf[15] = buf[16] = buf[17] = 0;
    // The card's place in the screen under the running layout, plus its offset.
    uint16_t x = 0;
    uint16_t y = 0;
    get_rcvcard_x_y(g_line_type, card, &x, &y);
    // The sums wrap at 16 bits.
    x = static_cast<uint16_t>(x + g_line_type.xOffset);
    y = static_cast<uint16_t>(y + g_line_type.yOffset);
    buf[18] = static_cast<uint8_t>(x);
    buf[19] = static_cast<uint8_t>(x >> 8);
    buf[20] = static_cast<uint8_t>(y);
    buf[21] = static_cast<uint8_t>(y >> 8);
    // 10 header + 4 address + 4 length and zero bytes + 4 coordinate bytes + 1 check = 23; finish
    // records that length in g_send_para[12] and [13].
    finish(buf, 23);
    return buf[22];
}

int fpga_manage::load_write_ram_cmd_create(int port, int card, uint32_t address,
                                           const uint8_t* data, int n, uint8_t* buf, bool all) {
    // 10 header, 4 address, 2 length, 2 zero, n data and 1 check byte: n = 1000 gives a 1019-byte
    // frame.
    if (n < 0 || static_cast<size_t>(n) + 19 > kMaxFrame) return 0;
    header(buf, all ? kAllCards : cardAddress(port, card), static_cast<uint8_t>(port + 1), 0x60);
    put32(buf + 10, address);
    buf[14] = static_cast<uint8_t>(n);
    buf[15] = static_cast<uint8_t>(n >> 8);
    buf[16] = buf[17] = 0;
    std::memmove(buf + 18, data, static_cast<size_t>(n));
    return finish(buf, n + 19);
}

int fpga_manage::rcv_active_firmware_cmd_create(int port, int card, const uint8_t* data, int n,
                                                uint8_t* buf) {
    if (n < 0 || static_cast<size_t>(n) + 11 > kMaxFrame) return 0;
    header(buf, cardAddress(port, card), static_cast<uint8_t>(port + 1), 0xB4);
    std::memmove(buf + 10, data, static_cast<size_t>(n));
    return finish(buf, n + 11);
}

int fpga_manage::save_para_cmd_create(uint8_t* buf, int port) {
    header(buf, kAllCards, static_cast<uint8_t>(port + 1), 0x81);
    buf[10] = 0xFF;
    buf[11] = 0x00;
    return finish(buf, 13);
}

int fpga_manage::load_write_reg_cmd_create(int port, int card, const uint8_t* data, int n,
                                           uint8_t* buf, bool all) {
    if (n < 0 || static_cast<size_t>(n) + 11 > kMaxFrame) return 0;
    // Unlike the port-addressed builders, the port byte stays 0.
    header(buf, all ? kAllCards : cardAddress(port, card), 0, 0xA0);
    std::memmove(buf + 10, data, static_cast<size_t>(n));
    return finish(buf, n + 11);
}

int fpga_manage::load_write_user_defined_cmd_create(int port, int card, const uint8_t* data, int n,
                                                    uint8_t* buf, bool all) {
    if (n < 0 || static_cast<size_t>(n) + 10 > kMaxFrame) return 0;
    // The code byte is written as 0, but the payload starts at byte 9 and overwrites it, so the
    // payload's first byte takes the code's place; n = 0 gives a 10-byte frame.
    header(buf, all ? kAllCards : cardAddress(port, card), 0, 0);
    std::memmove(buf + 9, data, static_cast<size_t>(n));
    return finish(buf, n + 10);
}

int fpga_manage::rcv_reconfig_cmd_create(int port, int card, const uint8_t* data, int n,
                                         uint8_t* buf) {
    if (n < 0 || static_cast<size_t>(n) + 11 > kMaxFrame) return 0;
    header(buf, cardAddress(port, card), static_cast<uint8_t>(port + 1), 0x84);
    std::memmove(buf + 10, data, static_cast<size_t>(n));
    return finish(buf, n + 11);
}

int fpga_manage::load_search_rxc_cmd_create(int port, const uint8_t* data, int n, uint8_t* buf) {
    if (n < 0 || static_cast<size_t>(n) + 11 > kMaxFrame) return 0;
    // Port 1 gives destination 0x1FFE; ram_reset_cmd_create uses the same destination.
    header(buf, static_cast<uint16_t>(kAllCardsSearch | ((port & 3) << 12)),
           static_cast<uint8_t>(port + 1), 0x10);
    std::memmove(buf + 10, data, static_cast<size_t>(n));
    return finish(buf, n + 11);
}

// Like save_para_cmd_create, but it can address one card, and its port byte is 0.
int fpga_manage::save_para2flash_cmd_create(int port, int card, uint8_t* buf, bool all) {
    header(buf, all ? kAllCards : cardAddress(port, card), 0, 0x81);
    buf[10] = 0xFF;
    buf[11] = 0x00;
    return finish(buf, 13);
}

int fpga_manage::mapping_enable_cmd_create(int port, uint8_t* buf) {
    header(buf, kAllCards, static_cast<uint8_t>(port + 1), 0xA0);
    // Same shape as ram_reset_cmd_create: 3 in the reg place, 0x0F in the mask place, then 1, then
    // the value from g_send_para[16].
    buf[10] = 3;
    buf[11] = 0x0F;
    buf[12] = 1;
    buf[13] = g_send_para[16];
    return finish(buf, 15);
}

int fpga_manage::ram_reset_cmd_create(uint8_t* buf, const SCAN_PARA& scan, int port) {
    header(buf, static_cast<uint16_t>(kAllCardsSearch | ((port & 3) << 12)),
           static_cast<uint8_t>(port + 1), 0xA0);
    buf[10] = scan.reg;
    buf[11] = scan.mask;
    buf[12] = 1;
    buf[13] = scan.value;
    return finish(buf, 15);
}
