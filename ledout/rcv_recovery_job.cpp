/*
 * Runs the receiving-card check, recovery and smart-mapping load as a step machine: each deal call
 * does one step, with the job kind in g_send_para[0] and the phase in g_send_para[1]. start may be
 * called from any thread and only sets atomics. takeRequest, on the manager thread, turns the
 * request into an opening phase. The check walks screens, port records and cards, asks each card
 * for its identity and publishes the mismatches from found_ to items_ under itemsMutex_. Recovery
 * replays those cards' records and then checks again with verifying_ set. The load replays
 * smart-debugging records port by port. Every finish goes through end, which frees both phase
 * bytes and busy_.
 */
#include "ledout/rcv_recovery_job.h"

#include <QDir>
#include <QFileInfo>

#include "core/global.h"
#include "core/log_msg.h"
#include "core/paths.h"
#include "core/utils.h"
#include "ledout/fpga_manage.h"

namespace {
// Phases 0-8 serve check and recovery, 20-23 the load. kOpen and kLoadOpen are the entry phases
// takeRequest writes. Any other value in g_send_para[1] reaches deal's default branch and fails
// the job.
enum Phase : uint8_t {
    kOpen = 0,
    kScreen = 1,
    kPort = 2,
    kAsk = 3,
    kAwaitIdentity = 4,
    kChecked = 5,
    kNextItem = 6,
    kNextRecord = 7,
    kPlay = 8,
    kLoadOpen = 20,
    kLoadPort = 21,
    kLoadRecord = 22,
    kLoadPlay = 23,
};
// identity_ holds this until a card answers. noteIdentity stores a uint8_t, so a real answer can
// never equal 0xFFFF.
constexpr uint16_t kNoAnswer = 0xFFFF;
// Port records whose net_ledx is 12 or more are skipped in kPort.
constexpr int kMaxPorts = 12;

}  // namespace

// A function-local static, so it is built on first use and the same object is returned on every
// call.
RcvRecoveryReport* RcvRecoveryReport::instance() {
    static RcvRecoveryReport report;
    return &report;
}

QString RcvRecoveryJob::recoveryPackagePath() {
    return rcvRecovery::packagePath(rcvRecovery::kRecoveryDir, rcvRecovery::kRecoveryPackage);
}

// The compare-exchange moves busy_ from 0 to the kind only when it is 0, so a second start fails
// until end, forget or a dropped request clears it. smartPath_ is written under itemsMutex_
// because kLoadOpen reads it on the manager thread.
bool RcvRecoveryJob::start(uint8_t kind, const QString& smartPath) {
    if (kind != kLoadKind && kind != kCheckKind && kind != kRecoveryKind) return false;
    if (g_usb_grade) return false;
    if (kind == kLoadKind && smartPath.isEmpty()) return false;
    uint8_t idle = 0;
    if (!busy_.compare_exchange_strong(idle, kind)) return false;
    if (kind == kLoadKind) {
        std::lock_guard<std::mutex> lock(itemsMutex_);
        smartPath_ = smartPath;
    }
    requested_ = kind;
    m_.wake();
    return true;
}

void RcvRecoveryJob::takeRequest() {
    // exchange(0) ensures each request is taken once; later cycles see 0 and return.
    const uint8_t kind = requested_.exchange(0);
    if (!kind) return;
    if (g_send_para[0] != 0) {
        // Another receiving-card job runs: this one is not started.
        busy_ = 0;
        // Resetting lastPercent_ lets report(100) through even if 100 was the last value sent, so
        // the page's ring still closes.
        lastPercent_ = -1;
        report(100);
        return;
    }
    g_send_para[1] = kind == kLoadKind ? kLoadOpen : kOpen;
    g_send_para[0] = kind;
}

QVector<RcvRecoveryJob::Item> RcvRecoveryJob::items() const {
    std::lock_guard<std::mutex> lock(itemsMutex_);
    return items_;
}

void RcvRecoveryJob::forget() {
    std::lock_guard<std::mutex> lock(itemsMutex_);
    items_.clear();
    requested_ = 0;
    busy_ = 0;
    answered_ = 0xFFFF;
    m_.rcv_recovery_state = Idle;
}

// Emits only on a change: ten calls with 10 send one signal.
void RcvRecoveryJob::report(int percent) {
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    RcvRecoveryReport::instance()->progress(percent);
}

// Clearing both phase bytes frees the manager's job slot. Clearing busy_ lets start accept a new
// request.
void RcvRecoveryJob::end(uint8_t state, const char* message) {
    if (message) debugPrint("%s", message);
    debugPrint("\n over!!! ");
    m_.rcv_recovery_state = state;
    g_send_para[0] = 0;
    g_send_para[1] = 0;
    busy_ = 0;
    lastPercent_ = -1;
    report(100);
}

// Logs at level 2, then ends with state Failed so device value 0x41 shows the fault.
void RcvRecoveryJob::fail(const char* message) {
    writeLogMsg(2, QString("receiving-card recovery stopped:") + message);
    end(Failed, message);
}

bool RcvRecoveryJob::askIdentity(int port, int card) {
    // A search addressed to one card; the tag at byte 18 asks for its identity.
    uint8_t f[30] = {};
    // Card index in the low 12 bits, (port % 6) & 3 in bits 12-13. For port 7 and card 5: 7 % 6 =
    // 1, dest = 0x1005, so f[0] = 0x05, f[1] = 0x10, f[7] = 2, and the frame goes out on port 1 of
    // group 1.
    uint16_t dest = static_cast<uint16_t>((card & 0x0FFF) | ((port % 6 & 3) << 12));
    f[0] = static_cast<uint8_t>(dest);
    f[1] = static_cast<uint8_t>(dest >> 8);
    f[3] = 0xF0;
    f[4] = 0x10;
    f[5] = 0x67;
    f[6] = 0x01;
    f[7] = static_cast<uint8_t>(port % 6 + 1);
    f[9] = 0x10;
    f[18] = rcvRecovery::kIdentityTag;
    f[21] = 0xFF;
    // Byte 29 is the BCC of bytes 0-28.
    f[29] = Utils::BCC(f, 29);
    // Cleared before sending so an earlier card's answer is not taken for this one. time_ starts
    // the kIdentityTicks wait.
    identity_ = kNoAnswer;
    m_.Send_to_port(f, sizeof f, port % 6, port >= 6 ? 1 : 0);
    time_ = G_timeTicks;
    return true;
}

void RcvRecoveryJob::deal(int mode) {
    // No pause for the PC tool's commands: it follows this job through device
    // value 0x41, and its cards' answers go to its own address, not to ours.
    if (pc_cmd_valid && Utils::getTimeSpace(pc_cmd_time) > 80) pc_cmd_valid = 0;
    switch (g_send_para[1]) {
        case kOpen: {
            mode_ = mode;
            verifying_ = false;
            lastPercent_ = -1;
            path_ = recoveryPackagePath();
            debugPrint("\n recovery_files_nmae  %s  !/n", qPrintable(path_));
            debugPrint("\n now start to check file ....");
            store_.init_para();
            m_.rcv_recovery_state = mode == Recovery ? Recovering : Checking;
            report(0);
            // packagePath returns empty when the name is refused or the file lies outside its
            // folder, so both cases fail here.
            if (path_.isEmpty() || !QFileInfo(path_).isFile()) return fail("\n check file error ");
            if (store_.update_rcvScreenHead(path_)) return fail("\n screen file all len  error ");
            if (store_.update_rcvXYHead(path_)) return fail("\n no file type error ");
            found_.clear();
            screen_ = 0;
            g_send_para[1] = kScreen;
            return;
        }
        case kScreen:
            debugPrint("\n now in RECOVERY_RCV_GET_SCREEN_NUM ");
            debugPrint("\n current_screen_index = %#x , screen_num = %#x \n", screen_,
                       store_.screenHead().screen_num);
            // Once every screen is walked, the list is published. With screen_num 0 this ends at
            // once as Idle.
            if (screen_ >= store_.screenHead().screen_num) {
                g_send_para[1] = kChecked;
                return;
            }
            if (store_.update_rcvScreenIDinfo(path_, screen_) ||
                store_.update_rcvXYscreenNetnum(path_))
                return fail("\n rcv xy file screen_net num error ");
            net_ = 0;
            g_send_para[1] = kPort;
            return;
        case kPort: {
            const int nets = store_.screenNetNum();
            if (net_ >= nets) {
                ++screen_;
                g_send_para[1] = kScreen;
                return;
            }
            // Progress within 10-70. With 2 screens, 4 nets and net_ = 1: 60*2 = 120, /4 = 30, /2
            // = 15, giving 25.
            report(10 + 60 * (net_ + 1) / std::max(1, nets) /
                            std::max<int>(1, store_.screenHead().screen_num));
            debugPrint("\n check screen_index = %#x , net_index = %#x \n", screen_, net_);
            if (store_.update_rcvXYscreenNetpara(path_, net_))
                return fail("\n rcv xy file screen_net para error ");
            const int port = store_.netPara().net_ledx;
            if (port >= kMaxPorts) {
                debugPrint("\n check screen net error ");
                ++net_;
                // Stays in kPort, so the next cycle takes the next record.
                return;
            }
            // Only the cards that are there can be asked.
            cardsOnPort_ = std::min<int>(store_.netPara().net_rcv_num, m_.cardsOnPort(port));
            debugPrint("\n port %d: %d cards in the package, %d found \n", port,
                       store_.netPara().net_rcv_num, m_.cardsOnPort(port));
            card_ = 0;
            g_send_para[1] = kAsk;
            return;
        }
        case kAsk:
            if (card_ >= cardsOnPort_) {
                ++net_;
                g_send_para[1] = kPort;
                return;
            }
            debugPrint("\n check rcv.... ");
            // first is true only for card 0, the first card of each port record.
            if (store_.update_rcvXYrcvOperateTimes(path_, card_, card_ == 0))
                return fail("\n rcv xy file rcv operate times error ");
            askIdentity(store_.netPara().net_ledx, card_);
            g_send_para[1] = kAwaitIdentity;
            return;
        case kAwaitIdentity: {
            const uint16_t value = identity_;
            if (value != kNoAnswer) answered_ = value;
            // Waits until an answer arrives or more than kIdentityTicks have passed since
            // askIdentity. answered_ keeps the latest real answer for lastAnswer.
            const bool timeout = Utils::getTimeSpace(time_) > kIdentityTicks;
            if (value == kNoAnswer && !timeout) return;
            debugPrint("ID_DEVICE = %#x Timeout_flag = %d", value, timeout ? 1 : 0);
            if (value != kNoAnswer) {
                debugPrint("\n rcv back info ...%#x\n", value);
                // Only the low byte of the identity travels in the answer.
                if (value != (store_.rcvId() & 0xFF)) {
                    Item item;
                    item.screen = screen_;
                    item.net = net_;
                    item.port = store_.netPara().net_ledx;
                    item.card = card_;
                    item.id = store_.rcvId();
                    item.answered = value;
                    found_.push_back(item);
                }
            } else {
                debugPrint("\n timeout!!! ");
            }
            ++card_;
            g_send_para[1] = kAsk;
            return;
        }
        case kChecked:
            debugPrint("\n the number of rcv need to recovery is %#x \n", found_.size());
            {
                std::lock_guard<std::mutex> lock(itemsMutex_);
                items_ = found_;
            }
            // Check mode, the verify pass after a recovery, or an empty list all finish here: Idle
            // when nothing differs, otherwise NeedUpdate.
            if (mode_ == Check || verifying_ || found_.isEmpty())
                return end(found_.isEmpty() ? Idle : NeedUpdate);
            item_ = 0;
            g_send_para[1] = kNextItem;
            return;
        case kNextItem: {
            if (item_ >= found_.size()) {
                // Ask again: the list then shows what the replay achieved.
                verifying_ = true;
                found_.clear();
                screen_ = 0;
                g_send_para[1] = kScreen;
                return;
            }
            const Item& it = found_[item_];
            debugPrint("\n now start to recovery net_index = %#x \n", it.net);
            debugPrint("\n now start to  recovery screen%d ,net%d \n", it.screen, it.net);
            // The store's fields still hold the last card walked, so each item reloads its screen,
            // port record and card block before its records are read.
            if (store_.update_rcvScreenIDinfo(path_, it.screen) ||
                store_.update_rcvXYscreenNetnum(path_) ||
                store_.update_rcvXYscreenNetpara(path_, it.net) ||
                store_.update_rcvXYrcvOperateTimes(path_, it.card, true))
                return fail("\n rcv xy file rcv operate times error ");
            record_ = 0;
            g_send_para[1] = kNextRecord;
            return;
        }
        case kNextRecord: {
            const uint32_t times = store_.operateTimes();
            // For 2 items, item_ = 1 and record 3 of 6: 70 + 25/2 = 82, then (75/6 = 12)/2 = 6,
            // giving 88. The uint64_t keeps 25*record_ from overflowing.
            report(70 + 25 * item_ / std::max(1, found_.size()) +
                   static_cast<int>(25 * uint64_t(record_) / std::max<uint32_t>(1, times)) /
                       std::max(1, found_.size()));
            if (static_cast<uint32_t>(record_) >= times) {
                ++item_;
                g_send_para[1] = kNextItem;
                return;
            }
            if (store_.update_rcvXYrcvOperatepara(path_, record_, false)) {
                ++record_;  // refused record: the card gets the others
                return;
            }
            const rcvRecovery::OperatePara& op = store_.operatePara();
            const Item& it = found_[item_];
            m_.rcv_operate = {static_cast<uint8_t>(it.port),
                              op.type,
                              op.target,
                              op.dataLen,
                              op.targetAddr,
                              op.timeticks};
            // Bytes 26-27 carry the item's card index, low byte first.
            g_send_para[26] = static_cast<uint8_t>(it.card);
            g_send_para[27] = static_cast<uint8_t>(it.card >> 8);
            g_send_para[28] = 20;
            g_send_para[29] = 0;
            debugPrint("\n now in operate_data_offset = %#x\n", op.data_offset);
            g_send_para[1] = kPlay;
            return;
        }
        case kPlay:
            // Stays in kPlay, calling load_rcv_xy_operate each cycle, until it returns 1. Only
            // then does the next record start.
            if (m_.load_rcv_xy_operate(path_, store_.operatePara().data_offset, 0) == 1) {
                ++record_;
                g_send_para[1] = kNextRecord;
            }
            return;

        case kLoadOpen: {
            mode_ = Load;
            lastPercent_ = -1;
            {
                std::lock_guard<std::mutex> lock(itemsMutex_);
                // Read under itemsMutex_ because start writes smartPath_ from another thread.
                path_ = smartPath_;
            }
            debugPrint("\n smart_files_nmae  %s  !/n", qPrintable(path_));
            debugPrint("\n now start to check file ....");
            store_.init_para();
            m_.rcv_recovery_state = Loading;
            report(0);
            if (path_.isEmpty() || !QFileInfo(path_).isFile()) return fail("\n check file error ");
            if (store_.update_smartDebugingHead(path_) ||
                store_.update_smartDebugingOperateTimes(path_))
                return fail("\n no file type error ");
            loadPort_ = 0;
            g_send_para[1] = kLoadPort;
            return;
        }
        case kLoadPort:
            // Every port with cards gets the package's operations, all cards at once.
            while (loadPort_ < fpga_manage::kPorts && m_.cardsOnPort(loadPort_) == 0) ++loadPort_;
            if (loadPort_ >= fpga_manage::kPorts) return end(Idle);
            report(10 + 85 * loadPort_ / fpga_manage::kPorts);
            record_ = 0;
            g_send_para[1] = kLoadRecord;
            return;
        case kLoadRecord: {
            if (static_cast<uint32_t>(record_) >= store_.smartTimes()) {
                ++loadPort_;
                g_send_para[1] = kLoadPort;
                return;
            }
            if (store_.update_smartDebugingOperatepara(path_, record_) != 0) {
                ++record_;  // refused record: the others still go
                return;
            }
            const rcvRecovery::OperatePara& op = store_.operatePara();
            // No card index is set here, unlike kNextRecord; the port is the only target.
            m_.rcv_operate = {static_cast<uint8_t>(loadPort_),
                              op.type,
                              op.target,
                              op.dataLen,
                              op.targetAddr,
                              op.timeticks};
            g_send_para[28] = 20;
            g_send_para[29] = 0;
            g_send_para[1] = kLoadPlay;
            return;
        }
        case kLoadPlay:
            // Passes 1 where the recovery replay passes 0, and advances only when the call returns
            // 1.
            if (m_.load_rcv_xy_operate(path_, store_.operatePara().data_offset, 1) == 1) {
                ++record_;
                g_send_para[1] = kLoadRecord;
            }
            return;
        default:
            fail("\n there is a error about fpga!!! ");
            return;
    }
}

// Forwards the manager's cycle to the job's step function.
void fpga_manage::rcv_recovery_check_deal(int mode) { recoveryJob_->deal(mode); }
