/*
 * Keeps per-port receiving-card counts and link states for two units in the MCU_RAM_PARA_func
 * images, and mirrors each change into the FPGA parameter bank. A search pass (Search_Card_Cmd,
 * then searchStep) sends one search frame per receive buffer. It chooses between the two ports
 * that share a buffer and swaps which one is tried first on each pass. deal_with_search_concurrent
 * reads the answers, stores their counts and records which buffers answered. At the start of the
 * next pass, CHECK_search_cmd_status zeroes the count of any searched port whose buffer stayed
 * silent. Image access holds images_mutex, and each search pass runs under passby_mutex.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/global.h"
#include "core/utils.h"
#include "ledout/fpga_manage.h"
#include "ledout/rcv_recovery_job.h"

namespace {
// Bank-1 offsets of the six ports of a unit.
constexpr int kAreaX[6] = {8, 19, 32, 43, 520, 528};
// Sixteen card-count offsets, one per port; each count is a little-endian 16-bit word.
constexpr int kCount[16] = {100, 102, 108, 110, 560, 564, 568, 572,
                            640, 644, 648, 652, 656, 660, 664, 668};
// Status-byte offsets for ports 0..5. storeCount writes everything from a port's count through its
// status as one block; for example, port 0 spans bytes 100..104.
constexpr int kStatus[6] = {104, 106, 112, 114, 562, 566};
// Registers holding the low eight bits of each receive buffer's answer length; the top two bits
// come from register 25, two bits per buffer.
constexpr int kRxLow[3] = {24, 133, 135};

// fpga 0 uses image 0; every other value uses image 1.
int unitIndex(int fpga) { return fpga == 0 ? 0 : 1; }
// Ports 6..15 keep their status two bytes after their count; for example, port 8's status is at
// 642.
int statusOffset(int port) { return port < 6 ? kStatus[port] : kCount[port] + 2; }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
}  // namespace

// Masking with 15 keeps any port, even a negative one or one above 15, inside the sixteen entries.
int fpga_manage::cardCountOffset(int port) { return kCount[port & 15]; }

void fpga_manage::get_eth_param_addr(int port, int* x, int* y, int* w, int* h) {
    // An out-of-range port falls back to port 0's block. For example, port 2 gives x=32, y=34,
    // w=36, h=38.
    int base = (port >= 0 && port < 6) ? kAreaX[port] : kAreaX[0];
    *x = base;
    *y = base + 2;
    *w = base + 4;
    *h = base + 6;
}

uint16_t fpga_manage::get_port_card_num(int port) {
    // Ports outside 0..kPorts-1 read as 0 cards.
    if (port < 0 || port >= kPorts) return 0;
    std::lock_guard<std::recursive_mutex> lock(images_mutex);
    // Always reads unit 0's image.
    return le16(MCU_RAM_PARA_func[0] + kCount[port]);
}

uint16_t fpga_manage::check_netport_card(int fpga) {
    std::lock_guard<std::recursive_mutex> lock(images_mutex);
    uint32_t sum = 0;
    // The sum is kept in 32 bits and truncated to 16 on return.
    for (int p = 0; p < kPorts; ++p) sum += le16(MCU_RAM_PARA_func[unitIndex(fpga)] + kCount[p]);
    return static_cast<uint16_t>(sum);
}

void fpga_manage::storeCount(int port, uint16_t count, uint8_t status, int fpga) {
    int u = unitIndex(fpga);
    // Ports outside 0..15 change nothing.
    if (port < 0 || port > 15) return;
    std::lock_guard<std::recursive_mutex> lock(images_mutex);
    uint8_t* para = MCU_RAM_PARA_func[u];
    int from = kCount[port];
    int to = statusOffset(port);
    put16(para + from, count);
    para[to] = status;
    // One write covers the count, the status and the bytes between them. Port 2 writes bytes
    // 108..112; port 7 writes 572..574.
    write_fpga_ram(para + from, static_cast<uint32_t>(from), static_cast<uint32_t>(to - from + 1),
                   kParaBank, fpga);
    // Only unit 0 feeds port_status, which is one byte per port, so counts above 255 read as 255.
    if (u == 0) port_status[port] = static_cast<uint8_t>(std::min<uint16_t>(count, 255));
}

void fpga_manage::update_eth_rcv_num(const uint8_t* answer, int port, int fpga) {
    // The answer carries the count little-endian at bytes 11-12 and the status at byte 13.
    storeCount(port, le16(answer + 11), answer[13], fpga);
}

void fpga_manage::update_eth_state(int fpga) {
    int u = unitIndex(fpga);
    read_from_register(128, fpga);
    read_from_register(144, fpga);
    uint8_t r128 = MCU_REG_func[u][128];
    uint8_t r144 = MCU_REG_func[u][144];
    std::lock_guard<std::recursive_mutex> lock(images_mutex);
    uint8_t* para = MCU_RAM_PARA_func[u];
    // Byte 96 keeps its bits outside 0x1B and takes register 128 bits 0-1 into bits 0-1 and bits
    // 2-3 into bits 3-4. For example, r128 0x0D sets those bits to 0x19. Byte 512 keeps its high
    // nibble and takes register 128's high nibble. Byte 513 is register 144 as read.
    uint8_t next[3] = {static_cast<uint8_t>((r128 & 3) | (para[96] & ~0x1B) | ((r128 & 0x0C) << 1)),
                       static_cast<uint8_t>((para[512] & 0xF0) | (r128 >> 4)), r144};
    const int at[3] = {96, 512, 513};
    for (int i = 0; i < 3; ++i) {
        // Only bytes that changed are written to the FPGA.
        if (para[at[i]] == next[i]) continue;
        para[at[i]] = next[i];
        write_fpga_ram(para + at[i], static_cast<uint32_t>(at[i]), 1, kParaBank, fpga);
    }
    for (int p = 0; p < kPorts; ++p) {
        // A set bit in register 128 keeps the port's count. Each port whose bit is clear has its
        // count and status zeroed in both the image and the FPGA.
        if (r128 & (1u << p)) continue;
        put16(para + kCount[p], 0);
        para[kStatus[p]] = 0;
        write_fpga_ram(para + kCount[p], static_cast<uint32_t>(kCount[p]), 2, kParaBank, fpga);
        write_fpga_ram(para + kStatus[p], static_cast<uint32_t>(kStatus[p]), 1, kParaBank, fpga);
        if (u == 0) port_status[p] = 0;
    }
    // Register 144 goes in the high byte and register 128 in the low byte.
    if (u == 0) port_status_word = static_cast<uint16_t>((r144 << 8) | r128);
}

void fpga_manage::check_error_rcv_search_card_cmd(int port, int fpga, int value, int id, int flag) {
    uint8_t f[30] = {};
    // Bits 12-13 carry port & 3, so port 5 gives 0x1FFE. When byte 7 of an answer is zero, the
    // answer side reads these bits back from byte 3.
    uint16_t dest = static_cast<uint16_t>(0x0FFE | ((port & 3) << 12));
    put16(f, dest);
    put16(f + 2, 0xF000);
    f[4] = 0x10;
    f[5] = 0xAA;
    f[6] = 0xFF;
    // Byte 7 holds port+1 so an answer can name its port. The 0xF000 header and byte 9 = 0x10 are
    // what deal_with_search_concurrent checks for.
    f[7] = static_cast<uint8_t>(port + 1);
    f[9] = 0x10;
    f[16] = static_cast<uint8_t>(value);
    f[21] = 0xFF;
    f[22] = static_cast<uint8_t>(id);
    f[27] = static_cast<uint8_t>(flag);
    // The last byte is the BCC of the 29 bytes before it, the same check applied to answers.
    f[29] = Utils::BCC(f, 29);
    Send_to_port(f, sizeof f, port, fpga);
}

void fpga_manage::Search_Card_Cmd() {
    // Answers are consumed by the links' threads too: the bookkeeping is shared.
    pthread_mutex_lock(&passby_mutex);
    searchStep();
    pthread_mutex_unlock(&passby_mutex);
}

void fpga_manage::searchStep() {
    read_from_register(0, 0);
    // While bit 3 of register 0 is set no search runs, and the timer restarts, so the period
    // counts from when the bit clears.
    if (MCU_REG_func[0][0] & 0x08) {
        g_change.search_time = G_timeTicks.load();
        return;
    }
    // A pass runs only once the search period has elapsed or a search has been requested.
    if (Utils::getTimeSpace(g_change.search_time) < kSearchPeriodTicks && !g_change.search_request)
        return;
    read_from_register(128, 0);
    read_from_register(144, 0);
    uint8_t links = MCU_REG_func[0][128];
    // A search needs a ready unit 0, at least one link bit in register 128 or 144, and
    // search_enable equal to 15. Each refusal restarts the period.
    if (!unitReady(0) || (links == 0 && MCU_REG_func[0][144] == 0) ||
        g_change.search_enable != 15) {
        g_change.search_time = G_timeTicks.load();
        return;
    }
    // The previous pass is judged before this pass overwrites its bookkeeping.
    CHECK_search_cmd_status();
    passCount_++;
    bool odd = passCount_ & 1;
    for (int k = 0; k < 3; ++k) {
        // Buffer k serves ports 2k and 2k+1; odd passes try the odd port first, even passes the
        // even one. For example, with links 0b000110 on an odd pass, buffer 0 sends to port 1,
        // buffer 1 falls back to port 2, and buffer 2 is skipped.
        int first = odd ? 2 * k + 1 : 2 * k;
        int second = odd ? 2 * k : 2 * k + 1;
        int port = (links & (1u << first)) ? first : (links & (1u << second)) ? second : -1;
        if (port < 0) continue;
        write_to_register(131, static_cast<uint8_t>(1u << k), 0, 0);
        write_to_register(131, static_cast<uint8_t>(1u << (port / 2)), 0, 0);
        check_error_rcv_search_card_cmd(port, 0, 0, 0, 0);
        // Records which port each buffer was asked about, for CHECK_search_cmd_status.
        searchedMask_ |= 1u << port;
    }
    // Both orders are evaluated, so a silent port is noticed within two passes.
    passSent_ = true;
    passOdd_ = odd;
    // This pass satisfies any request, and the period restarts from now.
    g_change.search_request = 0;
    g_change.search_time = G_timeTicks.load();
}

void fpga_manage::CHECK_search_cmd_status() {
    if (passSent_) {
        for (int k = 0; k < 3; ++k) {
            // Only bits 0..2 are tested, so only answers stored for unit 0 excuse a buffer;
            // deal_with_search_concurrent sets bit 8*u+k.
            if (answeredBuffers_ & (1u << k)) continue;
            int odd = 2 * k + 1, even = 2 * k;
            int first = passOdd_ ? odd : even, second = passOdd_ ? even : odd;
            // The searched port is recovered using the same preference order the pass used. A
            // buffer whose chosen port stayed silent has that port's count and status set to zero
            // on unit 0.
            int port = (searchedMask_ & (1u << first))    ? first
                       : (searchedMask_ & (1u << second)) ? second
                                                          : -1;
            if (port >= 0) storeCount(port, 0, 0, 0);
        }
    }
    // Cleared even when no pass was sent, so each pass starts with empty bookkeeping.
    searchedMask_ = 0;
    answeredBuffers_ = 0;
    passSent_ = false;
    passOdd_ = false;
}

int fpga_manage::deal_with_search_concurrent(int fpga) {
    int u = unitIndex(fpga);
    read_from_register(129, fpga);
    read_from_register(25, fpga);
    uint8_t waiting = MCU_REG_func[u][129];
    int consumed = 0;
    for (int k = 0; k < 3; ++k) {
        // Bit 2k of register 129 flags an answer waiting in buffer k.
        if (!(waiting & (1u << (2 * k)))) continue;
        read_from_register(kRxLow[k], fpga);
        // Length = ((two bits from register 25) << 8 | low register) + 1, so 1..1024. For example,
        // register 25 = 0x10 and low byte 0x2F for buffer 2 give 304 bytes.
        size_t length =
            ((((MCU_REG_func[u][25] >> (2 * k)) & 3u) << 8) | MCU_REG_func[u][kRxLow[k]]) + 1;
        std::vector<uint8_t> f(length);
        // Buffer k's answer lies in RAM bank 2+2k.
        read_fpga_ram(f.data(), 0, static_cast<uint32_t>(length), 2 + 2 * k, fpga);
        // Frames shorter than 11 bytes, or lacking the 0xF000 header and byte 9 = 0x10, are passed
        // over.
        if (length < 11 || le16(f.data()) != 0xF000 || f[9] != 0x10) continue;
        // The last byte must equal the BCC of all bytes before it; every use of the frame below
        // requires this.
        bool bccOk = Utils::BCC(f.data(), length - 1) == f[length - 1];
        if (bccOk && length > 22 && f[18] == rcvRecovery::kIdentityTag) {
            // A card's identity for the recovery check.
            g_send_para[30] = f[22];
            g_send_para[31] = 0;
            recoveryJob_->noteIdentity(f[22]);
        }
        // A search sent by a job (its identifier) answers the job.
        if (bccOk && f[5] == 0x67) g_send_para[6] = 1, job_reply = 1;
        if (bccOk && length >= 15) {
            // A buffer counts as answered for any checked frame of 15 bytes or more, whether or
            // not it is a count answer.
            answeredBuffers_ |= 1u << (8 * u + k);
            if (f[10] == 0) {
                // Byte 10 being zero marks a count answer. The port is byte 7 minus one; when byte
                // 7 is zero, the port is rebuilt from the buffer and bits 4-5 of byte 3, with
                // buffer 2 adding 4. For example, buffer 2 with byte 3 = 0x1F gives port 5.
                int port = f[7] ? f[7] - 1 : 4 * (k == 2) + ((f[3] >> 4) & 3);
                if (!f[7]) f[7] = static_cast<uint8_t>(port + 1);
                storeCount(port, le16(f.data() + 11), f[13], fpga);
            }
        }
        // Each waiting buffer that passed the header check is acknowledged through registers 130
        // and 131 and reported as consumed.
        write_to_register(130, static_cast<uint8_t>(1u << k), static_cast<uint8_t>(1u << k), fpga);
        write_to_register(131, static_cast<uint8_t>(1u << k), 0, fpga);
        consumed = 1;
    }
    return consumed;
}

void fpga_manage::eth_param_init(int reset, int fpga) {
    // Only reset 1 does anything. The defaults go into the image alone, with no FPGA write here.
    if (reset != 1) return;
    std::lock_guard<std::recursive_mutex> lock(images_mutex);
    uint8_t* para = MCU_RAM_PARA_func[unitIndex(fpga)];
    for (int p = 0; p < kPorts; ++p) {
        put16(para + kAreaX[p], 0);
        put16(para + kAreaX[p] + 2, 0);
        put16(para + kAreaX[p] + 4, 0x0500);
        put16(para + kAreaX[p] + 6, 0x0200);
    }
}

int fpga_manage::check_fpga_ram_param(int fpga) {
    std::lock_guard<std::recursive_mutex> lock(images_mutex);
    const uint8_t* para = MCU_RAM_PARA_func[unitIndex(fpga)];
    std::vector<int> fields;
    for (int p = 0; p < kPorts; ++p)
        for (int i = 0; i < 4; ++i) fields.push_back(kAreaX[p] + 2 * i);
    for (int at = 296; at < 320; at += 2) fields.push_back(at);
    for (int at : fields) {
        uint8_t back[2];
        read_fpga_ram(back, static_cast<uint32_t>(at), 2, kParaBank, fpga);
        // The first word whose read-back differs from the image returns 0; the result is 1 only if
        // every word matches.
        if (back[0] != para[at] || back[1] != para[at + 1]) return 0;
    }
    return 1;
}

void fpga_manage::get_eth_min_x_y(int fpga, uint16_t* x, uint16_t* y) {
    std::lock_guard<std::recursive_mutex> lock(images_mutex);
    const uint8_t* para = MCU_RAM_PARA_func[unitIndex(fpga)];
    // Starting at 0xFFFF lets the first port's value replace it.
    uint16_t mx = 0xFFFF, my = 0xFFFF;
    for (int p = 0; p < kPorts; ++p) {
        mx = std::min(mx, le16(para + kAreaX[p]));
        my = std::min(my, le16(para + kAreaX[p] + 2));
    }
    *x = mx;
    *y = my;
}

void fpga_manage::get_eth_max_border(int fpga, uint16_t* right, uint16_t* bottom) {
    std::lock_guard<std::recursive_mutex> lock(images_mutex);
    const uint8_t* para = MCU_RAM_PARA_func[unitIndex(fpga)];
    uint32_t r = 0, b = 0;
    for (int p = 0; p < kPorts; ++p) {
        // Edges are summed in 32 bits and truncated to 16 on return. For example, x 0x0400 and w
        // 0x0500 give 0x0900.
        r = std::max<uint32_t>(r, le16(para + kAreaX[p]) + le16(para + kAreaX[p] + 4));
        b = std::max<uint32_t>(b, le16(para + kAreaX[p] + 2) + le16(para + kAreaX[p] + 6));
    }
    *right = static_cast<uint16_t>(r);
    *bottom = static_cast<uint16_t>(b);
}

void fpga_manage::get_eth_lcd_x_y(int fpga, uint16_t* x, uint16_t* y) {
    std::lock_guard<std::recursive_mutex> lock(images_mutex);
    const uint8_t* para = MCU_RAM_PARA_func[unitIndex(fpga)];
    *x = le16(para + 56);
    *y = le16(para + 58);
}

void fpga_manage::get_eth_lcd_w_h(int fpga, uint16_t* w, uint16_t* h) {
    std::lock_guard<std::recursive_mutex> lock(images_mutex);
    const uint8_t* para = MCU_RAM_PARA_func[unitIndex(fpga)];
    *w = le16(para + 60);
    *h = le16(para + 62);
}
