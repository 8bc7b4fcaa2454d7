/*
 * Moves frames between the PC tool, the controller and the receiving cards through the
 * sending-card FPGA's transmit and receive buffers. Send_to_port waits for the port's busy bit,
 * writes the frame into the buffer RAM, sets its last-byte index and raises the send bit.
 * multi_port_send and Dealwith1_PC_to_eth route a tool frame to one port or to every linked port
 * that has cards. reg_IRQ_Dealwith services the interrupt line and drains up to eight waiting
 * answers through Rcv_data_from_eth. That function releases each buffer and hands the frame to the
 * card-reply mailbox, the job flags or forwardToPc. For an all-ports send, answers are gathered in
 * answeredPorts_ and merged into one reply.
 */
#include <unistd.h>

#include <QMutexLocker>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "core/global.h"
#include "core/log_msg.h"
#include "core/utils.h"
#include "hal/soc_registers.h"
#include "ledout/fpga_manage.h"

namespace {
// Register of each transmit buffer (port / 2) that holds the low 8 bits of its last-byte index;
// kRxLow does the same for the three receive buffers.
constexpr int kTxLow[8] = {26, 134, 136, 138, 154, 155, 156, 157};
constexpr int kRxLow[3] = {24, 133, 135};
constexpr uint32_t kSendWaitTicks = 300;
constexpr uint16_t kController = 0xF000;
constexpr uint16_t kPcTool = 0xF010;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
int unitIndex(int fpga) { return fpga == 0 ? 0 : 1; }
}  // namespace

int fpga_manage::wait_fpga_send_ready(int port, int fpga) {
    int reg = port < 8 ? 129 : 145;
    // Two ports share a buffer, and the buffer's busy bit is the odd bit of its two-bit field.
    // Example: port 5 gives (5 % 8) / 2 = 2, so bit 5 (0x20) of register 129.
    uint8_t busyBit = static_cast<uint8_t>(1u << (2 * ((port % 8) / 2) + 1));
    uint32_t start = G_timeTicks;
    // A test may hold the clock: wall time bounds the wait too.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (;;) {
        read_from_register(reg, fpga);
        if (!(MCU_REG_func[unitIndex(fpga)][reg] & busyBit)) return 1;
        // Gives up after 300 ticks or 3 seconds, whichever comes first, and returns 0.
        if (Utils::getTimeSpace(start) >= kSendWaitTicks ||
            std::chrono::steady_clock::now() > deadline)
            return 0;
        ::usleep(1000);
    }
}

void fpga_manage::Send_to_port(const uint8_t* frame, size_t length, int port, int fpga) {
    // An empty or oversized frame, or a negative port, sends nothing.
    if (length == 0 || length > kMaxFrame || port < 0) return;
    wait_fpga_send_ready(port, fpga);  // a time-out is not fatal: the frame goes anyway
    if (port > 15) return;
    int k = port / 2;  // transmit buffer
    int inGroup = k % 4;
    // Selects the port's own bit, e.g. port 9 sets 0x02 in register 148.
    write_to_register(port < 8 ? 132 : 148, 0xFF, static_cast<uint8_t>(1u << (port % 8)), fpga);
    write_fpga_ram(frame, 0, static_cast<uint32_t>(length), 3 + 2 * k, fpga);
    // The 10-bit last-byte index is split in two. Example: length 300 gives 299 = 0x12B, so 0x2B
    // goes to kTxLow[k]; for buffer 5 (group slot 1) the high bits give value 0x04 under mask 0x0C
    // in register 158.
    uint32_t last = static_cast<uint32_t>(length - 1);
    write_to_register(kTxLow[k], 0xFF, static_cast<uint8_t>(last & 0xFF), fpga);
    uint8_t shift = static_cast<uint8_t>(2 * inGroup);
    write_to_register(k < 4 ? 27 : 158, static_cast<uint8_t>(3u << shift),
                      static_cast<uint8_t>(((last >> 8) & 3u) << shift), fpga);
    // Raises the buffer's start bit in the upper nibble, 0x10 shifted by its slot in the group of
    // four.
    write_to_register(k < 4 ? 130 : 146, 0xF0, static_cast<uint8_t>(0x10u << inGroup), fpga);
}

void fpga_manage::multi_port_send(uint8_t* frame, size_t length) {
    read_from_register(128, 0);
    read_from_register(144, 0);
    // If unit 0 is not ready, no link bits are taken, so nothing is sent, though sentToPorts_ is
    // still set.
    uint16_t links = unitReady(0)
                         ? static_cast<uint16_t>((MCU_REG_func[0][144] << 8) | MCU_REG_func[0][128])
                         : 0;
    for (int p = 0; p < kPorts; ++p) {
        if (!(links & (1u << p)) || get_port_card_num(p) == 0) continue;
        // Bits 4-5 of byte 1 are rewritten with the port's low two bits before each copy goes out.
        patchFrame(frame, length, 1, static_cast<uint8_t>((frame[1] & ~0x30) | ((p & 3) << 4)));
        Send_to_port(frame, length, p, 0);
    }
    {
        QMutexLocker lock(&Utils::_system_mutex);
        sentToPorts_ = true;
    }
    sentTime_ = G_timeTicks;
}

int fpga_manage::Dealwith1_PC_to_eth(size_t length, const uint8_t* in) {
    // Frames shorter than 11 bytes cannot hold the header fields read below.
    if (length < 11 || length >= kMaxFrame) {
        // A receiving card takes at most 1023 bytes: refuse rather than cut.
        writeLogMsg(2, QString("pass-through frame of %1 bytes refused").arg(length));
        debugPrint("pass-through frame of %zu bytes refused\n", length);
        return 0;
    }
    if (!unitReady(0)) {
        // Nothing would carry it, and a silent FPGA would hold the link for
        // its transmit time-out: say no at once.
        writeLogMsg(2, "pass-through refused: sending card not running");
        debugPrint("pass-through refused: sending card not running\n");
        return 0;
    }
    std::vector<uint8_t> frame(in, in + length);
    allPorts_ = false;
    // Clears the all-ports state and the low nibbles of registers 147 and 131 before routing a new
    // frame.
    write_to_register(147, 0x0F, 0, 0);
    write_to_register(131, 0x0F, 0, 0);
    // Byte 6 is the routing class; byte 7 is a port number plus one, with 0 and 0xFF as special
    // values.
    uint8_t routing = frame[6];
    uint8_t portByte = frame[7];
    auto toPort = [&](int p) {
        if (p <= 31)
            patchFrame(frame.data(), length, 1, static_cast<uint8_t>(frame[1] | ((p & 3) << 4)));
        Send_to_port(frame.data(), length, p, 0);
        QMutexLocker lock(&Utils::_system_mutex);
        sentToPorts_ = true;
        sentTime_ = G_timeTicks;
    };
    if (routing == 0) {
        // Class 0 with port byte 0 goes unchanged to port 0 and does not mark the frame as
        // awaiting an answer.
        if (portByte == 0)
            Send_to_port(frame.data(), length, 0, 0);
        else
            toPort(portByte - 1);
        return 1;
    }
    // Only classes 1, 3 and 0xFF are routed; any other is dropped with 0.
    if (routing != 1 && routing != 3 && routing != 0xFF) {
        debugPrint("pass-through frame with routing class %u dropped\n", routing);
        return 0;
    }
    if (portByte == 0xFF) {
        allPorts_ = true;
        // The id in byte 5 and whether the destination is 0x0FFE are kept for building the merged
        // answer.
        allPortsFfe_ = le16(frame.data()) == 0x0FFE;
        allPortsId_ = frame[5];
        answeredPorts_ = 0;
        multi_port_send(frame.data(), length);
    } else if (portByte != 0) {
        toPort(portByte - 1);
    } else {
        // With port byte 0, the port comes from bits 4-5 of byte 1.
        int p = (frame[1] >> 4) & 3;
        debugPrint("FRAME_NETPORT : %d   port_num : %d\n", p, p);
        Send_to_port(frame.data(), length, p, 0);
        QMutexLocker lock(&Utils::_system_mutex);
        sentToPorts_ = true;
        sentTime_ = G_timeTicks;
    }
    return 1;
}

void fpga_manage::check_fpga_net_data_status(int fpga) {
    read_from_register(129, fpga);
    read_from_register(145, fpga);
    const auto* r = MCU_REG_func[unitIndex(fpga)];
    // Tests the even bits, the same receive flags Rcv_data_from_eth looks for.
    if ((r[129] | r[145]) & 0x55) unit_[unitIndex(fpga)].answerWaiting = true;
}

void fpga_manage::reg_IRQ_Dealwith(int fpga, int force) {
    int u = unitIndex(fpga);
    uint8_t state = MCU_REG_func[u][kRegState];
    // Only units in state 2 or 3 are serviced.
    if (state != 2 && state != 3) return;
    using namespace hal::soc::pads;
    bool pending = force == 1 || (drv_->line(u ? kFpga1Irq : kFpga0Irq) & 1);
    UnitState& s = unit_[u];
    // When there is no interrupt but a tool frame is out, the first pass schedules a check and
    // passes more than one tick later poll the buffer flags, so an answer whose interrupt was
    // missed is still found.
    if (!pending) {
        s.answerWaiting = false;
        if (pc_cmd_valid && sentToPorts_) {
            if (!s.checkScheduled) {
                s.checkScheduled = true;
                s.checkTime = G_timeTicks;
            } else if (Utils::getTimeSpace(s.checkTime) > 1) {
                check_fpga_net_data_status(fpga);
            }
        }
        return;
    }
    s.answerWaiting = false;
    s.checkScheduled = false;
    write_to_register(22, 0x20, 0, fpga);
    read_from_register(22, fpga);
    if (MCU_REG_func[u][22] & 0x40) {
        write_to_register(22, 0x60, 0, fpga);
        read_from_register(31, fpga);
        uint8_t v = MCU_REG_func[u][31];
        // A version register outside 25..48 sends the unit back to state 0 and restarts the
        // bring-up timer.
        if (v < 25 || v > 48) {
            // The logic lost its configuration: start the bring-up again.
            MCU_REG_func[u][kRegState] = 0;
            g_change.bring_up_time = G_timeTicks.load();
            writeLogMsg(
                1,
                QString("sending card %1: version register reads %2, restarting").arg(fpga).arg(v));
        }
    }
    // Each read takes one answer; draining all that wait lets an all-ports
    // answer complete in one service instead of one per link poll.
    for (int n = 0; n < 8; ++n) {
        read_from_register(129, fpga);
        read_from_register(145, fpga);
        if (!((MCU_REG_func[u][129] | MCU_REG_func[u][145]) & 0x55)) break;
        Rcv_data_from_eth(fpga);
    }
    update_eth_state(fpga);
}

int fpga_manage::answerPort(const uint8_t* frame, int buffer, int fpga) const {
    int b7 = frame[7];
    if (b7 != 0) {
        int p = b7 - 1;
        // On unit 1, port numbers 6 and above are shifted down by 6.
        if (fpga && p >= 6) p -= 6;
        return p;
    }
    // Example: byte 3 = 0x20 in receive buffer 2 gives port 2 + 4 = 6.
    return ((frame[3] >> 4) & 3) + (buffer == 2 ? 4 : 0);
}

void fpga_manage::Rcv_data_from_eth(int fpga) {
    int u = unitIndex(fpga);
    deal_with_search_concurrent(fpga);
    for (int r : {129, 25, 145, 153}) read_from_register(r, fpga);
    const auto* regs = MCU_REG_func[u];
    int k = -1;
    for (int b = 0; b < 3 && k < 0; ++b)
        if (regs[129] & (1u << (2 * b))) k = b;
    if (k < 0) return;
    read_from_register(kRxLow[k], fpga);
    // Example: high bits 1 and low byte 0x2B give 0x12B + 1 = 300 bytes.
    size_t length = ((((regs[25] >> (2 * k)) & 3u) << 8) | regs[kRxLow[k]]) + 1;
    std::vector<uint8_t> frame(length);
    read_fpga_ram(frame.data(), 0, static_cast<uint32_t>(length), 2 + 2 * k, fpga);
    // The last byte must equal the BCC of all the bytes before it.
    bool bccOk = length >= 11 && Utils::BCC(frame.data(), length - 1) == frame[length - 1];
    if (length < 11) {
        // Too short to be a frame at all: release it and count it as damaged.
        write_to_register(130, static_cast<uint8_t>(1u << k), static_cast<uint8_t>(1u << k), fpga);
        write_to_register(131, static_cast<uint8_t>(1u << k), 0, fpga);
        MCU_REG_func[u][85]++;
        return;
    }
    uint16_t dest = le16(frame.data());
    uint16_t source = le16(frame.data() + 2);
    uint8_t command = frame[9];
    // Search replies are left in the buffer, unreleased, for the search handler.
    if (dest == kController && command == 0x10) return;  // the search handler's
    write_to_register(130, static_cast<uint8_t>(1u << k), static_cast<uint8_t>(1u << k), fpga);
    write_to_register(131, static_cast<uint8_t>(1u << k), 0, fpga);
    // A bad BCC is counted in register 85, but the frame is still handled.
    if (!bccOk) MCU_REG_func[u][85]++;
    int port = answerPort(frame.data(), k, fpga);
    if (dest == kPcTool && command == 0x10 && bccOk && frame[10] == 0 && length >= 14)
        update_eth_rcv_num(frame.data(), port, fpga);
    if (dest == kController && (command == 0x61 || command == 0xA0)) {
        // The reply is copied from byte 9 onward and cut to the size of card_reply.
        size_t n = std::min(length - 9, sizeof card_reply);
        std::memcpy(card_reply, frame.data() + 9, n);
        card_reply_ready = 1;
        // A register write of a job (mapping enable, adopt) answers too.
        if (frame[5] == 0x67) g_send_para[6] = 1, job_reply = 1;
        return;
    }
    // Other controller addresses answered by a card only flag a job reply; nothing goes to the PC.
    if (dest >= kController && dest <= 0xF00F && source < kController) {
        if (frame[5] == 0x67) g_send_para[6] = 1, job_reply = 1;
        return;
    }
    if (!allPorts_) {
        // Tell the tool which port answered. Bytes 0-1 are the tool's own
        // address: the port bits added on the way out belong to the card's.
        if (frame[7] == 0)
            patchFrame(frame.data(), length, 7, static_cast<uint8_t>(port + 1 + 16 * fpga));
        forwardToPc(frame.data(), length);
        return;
    }
    // Answers carrying a different id from the all-ports send are ignored.
    if (frame[5] != allPortsId_) return;
    answeredPorts_ |= 1u << (port + 16 * fpga);
    uint32_t expected = 0;
    uint8_t links = MCU_REG_func[0][128];
    for (int p = 0; p < kPorts; ++p)
        if ((links & (1u << p)) && get_port_card_num(p) > 0) expected |= 1u << p;
    // The merged reply goes out only once every linked port with cards has answered.
    if (answeredPorts_ != expected) return;
    // The source becomes 0x0FFE or 0x0FFF, and the BCC is recomputed because these bytes changed.
    uint16_t merged = allPortsFfe_ ? 0x0FFE : 0x0FFF;
    frame[2] = static_cast<uint8_t>(merged);
    frame[3] = static_cast<uint8_t>(merged >> 8);
    frame[7] = 0xFF;
    frame[length - 1] = Utils::BCC(frame.data(), length - 1);
    {
        QMutexLocker lock(&Utils::_system_mutex);
        sentToPorts_ = false;
    }
    answeredPorts_ = 0;
    forwardToPc(frame.data(), length);
}

void fpga_manage::forwardToPc(uint8_t* frame, size_t length) {
    AnswerSink sink = answerSink(g_passby_trans_port);
    if (sink) sink(std::vector<uint8_t>(frame, frame + length));
    // The answer port returns to 0xFF after each forward, and answer_ready is set even when no
    // sink was found.
    g_passby_trans_port = 0xFF;
    answer_ready = 1;
}
