// The playback of one recorded operation to the receiving cards: the frames
// of the operation, each answered before the next, with a bound and retries.
#include <QMutexLocker>
#include <algorithm>
#include <vector>

#include "core/global.h"
#include "core/utils.h"
#include "ledout/fpga_manage.h"
#include "ledout/rcv_recovery_job.h"

namespace {
// Write-RAM payloads go out in packets of this many bytes, each with its own target address.
constexpr uint32_t kPacketBytes = 1000;
// The number of timeouts a send gets before it is given up; the fourth timeout moves on.
constexpr int kRetries = 3;
// A record asking for no wait still gives the card this long to answer.
constexpr uint32_t kMinAnswerTicks = 10;

// Step numbers are kept in g_send_para[28] and [29] between calls; each call to
// load_rcv_xy_operate runs one step.
enum Step : uint16_t {
    kStart = 20,
    kCards = 21,
    kByType = 22,
    kWriteRam = 23,
    kWriteReg = 24,
    kActivate = 25,
    kSave = 26,
    kReconfig = 27,
    kPause = 28,
    kSearch = 29,
    kUserDefined = 30,
    kAwait = 31,
    kDone = 32,
};

// Reads a little-endian 16-bit field of g_send_para at byte `at` and the next; put16 keeps only
// the low 16 bits.
uint16_t get16(int at) {
    return static_cast<uint16_t>(g_send_para[at] | (g_send_para[at + 1] << 8));
}
void put16(int at, uint32_t v) {
    g_send_para[at] = static_cast<uint8_t>(v);
    g_send_para[at + 1] = static_cast<uint8_t>(v >> 8);
}
void setStep(uint16_t step) { put16(28, step); }
// The time of the last noteTime, read from g_send_para[20] to [23], low byte first.
uint32_t stamp() {
    return g_send_para[20] | (uint32_t(g_send_para[21]) << 8) | (uint32_t(g_send_para[22]) << 16) |
           (uint32_t(g_send_para[23]) << 24);
}
void noteTime() {
    uint32_t now = G_timeTicks;
    for (int i = 0; i < 4; ++i) g_send_para[20 + i] = static_cast<uint8_t>(now >> (8 * i));
}
// Activate (3) and reconfig (5) records go to one card at a time when all cards are asked for.
bool perCardType(uint8_t type) { return type == 3 || type == 5; }
// Types whose sends are retried on a timeout; only write RAM ever has more than one packet.
bool packetType(uint8_t type) { return type == 1 || type == 2 || type == 16; }
}  // namespace

// Ports below kPorts use get_port_card_num. Ports from kPorts to 2*kPorts - 1 read a little-endian
// count from MCU_RAM_PARA_func[1] under images_mutex. Any other port gives 0.
uint16_t fpga_manage::cardsOnPort(int port) {
    if (port < 0 || port >= 2 * kPorts) return 0;
    if (port < kPorts) return get_port_card_num(port);
    std::lock_guard<std::recursive_mutex> lock(images_mutex);
    int at = cardCountOffset(port - kPorts);
    return static_cast<uint16_t>(MCU_RAM_PARA_func[1][at] | (MCU_RAM_PARA_func[1][at + 1] << 8));
}

// Returns 1 only once the record has reached kDone and 0 otherwise, so the caller keeps calling
// until it gets 1. With r.port = kPorts + 2, frames go out on port 2 with fpga 1.
int fpga_manage::load_rcv_xy_operate(const QString& path, uint32_t offset, int all) {
    const RcvOperateRecord& r = rcv_operate;
    Playback& p = playback_;
    const int fpga = r.port >= kPorts ? 1 : 0;
    const int port = r.port % kPorts;
    rcvRecovery& store = recoveryJob_->store();
    uint16_t step = get16(28);
    // Any value outside 20..32 restarts the record from kStart.
    if (step < kStart || step > kDone) step = kStart;

    switch (step) {
        case kStart:
            g_send_para[32] = 0;
            g_send_para[6] = 0;
            job_reply = 0;
            // Clears the packet count, sent count and read failures of a previous record.
            p = Playback();
            setStep(kCards);
            return 0;
        case kCards: {
            uint16_t count = cardsOnPort(r.port);
            put16(10, count);
            // With all, cards are served from the last one down: 5 cards start at card 4 and end
            // at card 0. Otherwise the card comes from g_send_para[26].
            put16(8, all ? (count ? count - 1 : 0) : get16(26));
            setStep(kByType);
            return 0;
        }
        case kByType:
            p.packets = 1;
            p.sent = 0;
            // A waitMs of 50 gives 5, which is raised to 10.
            p.waitTicks = std::max(r.waitMs / 10, kMinAnswerTicks);
            switch (r.type) {
                case 1:
                    if (r.subtype == 1) {
                        // 2500 bytes give 3 packets: 1000, 1000 and 500.
                        p.packets = r.length / kPacketBytes + 1;
                        p.sendStep = kWriteRam;
                        debugPrint("\n send load scan write step : write ram!!1!!!,packet=%u \n",
                                   p.packets);
                    } else if (r.subtype == 2) {
                        p.sendStep = kWriteReg;
                        debugPrint(
                            "\n send load scan write step : write register!!1!!!,packet=%u \n",
                            p.packets);
                    } else {
                        debugPrint("\n send load scan write step : error!!1!!!,packet=%u \n",
                                   p.packets);
                        setStep(kDone);
                        return 0;
                    }
                    break;
                case 2:
                    // Every card writes its flash in turn.
                    p.waitTicks = std::max((r.waitMs + 1000u * get16(10)) / 10, kMinAnswerTicks);
                    p.sendStep = kSave;
                    break;
                case 3:
                    p.sendStep = kActivate;
                    break;
                case 5:
                    p.sendStep = kReconfig;
                    break;
                case 7:
                    p.sendStep = kSearch;
                    break;
                case 16:
                    p.sendStep = kUserDefined;
                    break;
                case 6:
                    noteTime();
                    // A pause sends nothing; kPause ends it waitMs / 10 ticks after this stamp.
                    setStep(kPause);
                    return 0;
                default:
                    // Nothing to send: the record is over rather than stuck.
                    setStep(kDone);
                    return 0;
            }
            setStep(p.sendStep);
            return 0;
        case kPause:
            if (Utils::getTimeSpace(stamp()) >= r.waitMs / 10) setStep(kDone);
            return 0;
        case kAwait: {
            // The answer reader may run in a link's thread: its atomic marks count.
            bool replied = job_reply || card_reply_ready;
            if (replied) {
                g_send_para[6] = 0;
                job_reply = 0;
                card_reply_ready = 0;
                g_send_para[32] = 0;
                uint16_t card = get16(8);
                // Moves to the next card down, ending at card 0.
                if (perCardType(r.type) && all && card > 0) {
                    put16(8, card - 1u);
                    setStep(p.sendStep);
                } else if (packetType(r.type) && p.sent < p.packets) {
                    setStep(p.sendStep);
                } else {
                    setStep(kDone);
                }
                return 0;
            }
            if (Utils::getTimeSpace(stamp()) < p.waitTicks) return 0;
            debugPrint("\n timeout!!! ");
            // g_send_para[32] counts timeouts of the current send; it is zeroed when a send is
            // answered or when playback moves on to another card or packet.
            uint8_t retries = ++g_send_para[32];
            uint16_t card = get16(8);
            if (perCardType(r.type) && all && card > 0) {
                // A card is resent until its fourth timeout, then left for the next card down.
                if (retries > kRetries) {
                    put16(8, card - 1u);
                    g_send_para[32] = 0;
                }
                setStep(p.sendStep);
            } else if (perCardType(r.type) || packetType(r.type)) {
                if (retries <= kRetries) {
                    setStep(p.sendStep);
                } else if (packetType(r.type) && p.sent < p.packets) {
                    g_send_para[32] = 0;  // this packet is given up; the next one goes
                    setStep(p.sendStep);
                } else {
                    setStep(kDone);
                }
            } else {
                // Other types, such as search, end at their first timeout.
                setStep(kDone);
            }
            return 0;
        }
        case kDone:
            return 1;
        default:
            break;
    }

    // A sending step: build the frame of the packet, send it, await its answer.
    if (g_send_para[32] == 0) ++p.sent;
    const uint32_t k = p.sent;  // 1-based packet of this send
    uint32_t n = r.length;
    uint32_t from = offset;
    if (step == kWriteRam) {
        // Packet 3 of 2500 bytes reads from offset + 2000, takes 500 bytes and writes to r.address
        // + 2000.
        from = offset + (k - 1) * kPacketBytes;
        n = k < p.packets ? kPacketBytes : r.length % kPacketBytes;
    }
    // A payload longer than a frame is never read: the length comes from the package.
    // Never empty: the builders copy from data() even for no bytes.
    std::vector<uint8_t> data(n <= kMaxFrame ? std::max<uint32_t>(n, 1) : 1);
    uint8_t frame[kMaxFrame];
    int length = 0;
    const uint16_t card = get16(8);
    // update_rcvOperatedata returns 0 on a full read; a failed read or an oversize n leaves length
    // at 0.
    if (n <= kMaxFrame && store.update_rcvOperatedata(path, from, data.data(), n) == 0) {
        switch (step) {
            case kWriteRam:
                length = load_write_ram_cmd_create(port, card, r.address + (k - 1) * kPacketBytes,
                                                   data.data(), static_cast<int>(n), frame, all);
                break;
            case kWriteReg:
                length = load_write_reg_cmd_create(port, card, data.data(), static_cast<int>(n),
                                                   frame, all);
                break;
            case kActivate:
                length = rcv_active_firmware_cmd_create(port, card, data.data(),
                                                        static_cast<int>(n), frame);
                break;
            case kReconfig:
                length =
                    rcv_reconfig_cmd_create(port, card, data.data(), static_cast<int>(n), frame);
                break;
            case kSearch:
                length = load_search_rxc_cmd_create(port, data.data(), static_cast<int>(n), frame);
                break;
            case kUserDefined:
                length = load_write_user_defined_cmd_create(port, card, data.data(),
                                                            static_cast<int>(n), frame, all);
                break;
            case kSave:
                length = save_para2flash_cmd_create(port, card, frame, all);
                break;
            default:
                break;
        }
    }
    // Stamped before the send, so the kAwait bound counts from here; the failure path restarts the
    // stamp as well.
    noteTime();
    if (length <= 0) {
        // The payload could not be read or does not fit a frame: a bounded
        // number of tries, then the record is given up.
        if (step == kReconfig) debugPrint("\n reconfig error length = %u\n", n);
        if (step == kSearch) debugPrint("\n serach rxc error");
        // Undoes the count made above, so the retry builds the same packet.
        if (g_send_para[32] == 0 && p.sent > 0) --p.sent;
        // readFailures resets only at kStart, so four failures across the whole record end it.
        if (++p.readFailures > kRetries) setStep(kDone);
        return 0;
    }
    if (g_debugSwitch == 0xFE) {
        debugPrint("\n operate frame in");
        for (int i = 0; i < length; ++i) debugPrint(" 0x%02x ", frame[i]);
        debugPrint("\n operate frame out");
    }
    // The answer marks are cleared before the send, so an earlier answer is not taken for this
    // one.
    g_send_para[6] = 0;
    job_reply = 0;
    card_reply_ready = 0;
    Send_to_port(frame, static_cast<size_t>(length), port, fpga);
    setStep(kAwait);
    return 0;
}
