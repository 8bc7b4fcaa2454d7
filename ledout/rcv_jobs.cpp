// Receiving-card jobs: the queue a page starts them through, and the save and
// mapping-enable jobs, which send one frame to every port that has cards and
// wait for each port's answer (with a bound) before the next.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "core/global.h"
#include "core/log_msg.h"
#include "core/utils.h"
#include "ledout/fpga_manage.h"

namespace {
constexpr uint32_t kPcCommandTicks = 80;
constexpr uint32_t kMappingReplyTicks = 1200;
constexpr uint32_t kSaveReplyTicks = 1200;  // plus 100 for every card of the port
constexpr uint32_t kSpinTicks = 101;
constexpr uint32_t kEndTicks = 201;

std::mutex progressMutex;
std::function<void(int)>& progressSink() {
    static std::function<void(int)> sink;
    return sink;
}

bool knownKind(uint8_t kind) { return kind >= 1 && kind <= 6; }
// The kinds whose step machine the manager cycle runs: any other would hold
// the idle duties off for good.
bool runnableKind(uint8_t kind) {
    return kind == fpga_manage::kJobSmartMapping || kind == fpga_manage::kJobSave ||
           kind == fpga_manage::kJobMappingEnable;
}
}  // namespace

void fpga_manage::setJobProgressSink(std::function<void(int)> sink) {
    std::lock_guard<std::mutex> lock(progressMutex);
    progressSink() = std::move(sink);
}

void fpga_manage::reportJobProgress(int percent) {
    jobProgress_ = percent;
    std::function<void(int)> sink;
    {
        std::lock_guard<std::mutex> lock(progressMutex);
        sink = progressSink();
    }
    if (sink) sink(percent);
}

bool fpga_manage::start_job(const JobRequest& request) {
    // Frames to a sending card that is not running would only wait out their time-outs.
    // The USB upgrade holds the manager thread and the descriptor's step byte.
    if (!runnableKind(request.kind) || get_fpga_status() != 1 || g_usb_grade) return false;
    {
        std::lock_guard<std::mutex> lock(jobMutex_);
        if (jobActive_) return false;
        queuedJob_ = request;
        jobActive_ = request.kind;
    }
    wake();
    return true;
}

bool fpga_manage::toggle_mapping_state() {
    if (job_active() || get_fpga_status() != 1) return false;
    read_from_register(0, 0);
    const bool mappingOn = MCU_REG_func[0][0] & 0x80;
    JobRequest request;
    request.kind = kJobMappingEnable;
    request.mappingValue = mappingOn ? 0 : 9;
    if (!start_job(request)) return false;
    write_to_register(0, 0x80, mappingOn ? 0x00 : 0x80, 0);
    return true;
}

void fpga_manage::takeQueuedJob() {
    if (knownKind(g_send_para[0])) return;  // one at a time
    JobRequest job;
    {
        std::lock_guard<std::mutex> lock(jobMutex_);
        if (!jobActive_) return;
        if (!queuedJob_.kind) {
            // The job that ran ended by clearing its kind.
            jobActive_ = 0;
            return;
        }
        job = queuedJob_;
        queuedJob_ = JobRequest();
    }
    g_send_para[0] = job.kind;
    g_send_para[1] = 0;
    g_send_para[2] = 0;
    g_send_para[8] = 0;
    g_send_para[10] = 0;
    g_send_para[16] = job.mappingValue;
    g_send_para[26] = job.card;
    if (job.kind == kJobSmartMapping) g_line_type = job.layout;
    job_reply = 0;
    jobProgress_ = 0;
    noteJobTime();
    spinTime_ = G_timeTicks;
    writeLogMsg(3, QString("receiving-card job %1 started").arg(job.kind));
}

void fpga_manage::end_job() {
    writeLogMsg(3, QString("receiving-card job %1 ended").arg(g_send_para[0]));
    g_send_para[0] = 0;
    g_send_para[1] = 0;
    std::lock_guard<std::mutex> lock(jobMutex_);
    jobActive_ = 0;
}

void fpga_manage::noteJobTime() {
    uint32_t now = G_timeTicks;
    std::memcpy(g_send_para + 20, &now, sizeof now);
}

uint32_t fpga_manage::jobTicks() const {
    uint32_t since = 0;
    std::memcpy(&since, g_send_para + 20, sizeof since);
    return Utils::getTimeSpace(since);
}

bool fpga_manage::jobHeld() {
    if (get_fpga_status() != 1) {
        // The sending card restarts: it forgets the card counts the job
        // relies on, and the search that finds them again does not run
        // during a job. Give up; the user sends again.
        writeLogMsg(2, QString("receiving-card job %1 abandoned: the sending card restarted")
                           .arg(g_send_para[0]));
        reportJobProgress(100);
        end_job();
        return true;
    }
    // The PC tool talks to the cards meanwhile: wait, without spending the
    // job's time-outs on it.
    if (!pc_cmd_valid) return false;
    noteJobTime();
    spinTime_ = G_timeTicks;
    if (Utils::getTimeSpace(pc_cmd_time) > kPcCommandTicks) pc_cmd_valid = 0;
    return true;
}

void fpga_manage::spinJobProgress() {
    // A slow answer still shows the job is alive.
    if (Utils::getTimeSpace(spinTime_) < kSpinTicks) return;
    spinTime_ = G_timeTicks;
    reportJobProgress(jobProgress_ >= 99 ? 1 : jobProgress_ + 1);
}

void fpga_manage::save_para_deal() { port_job_deal(true); }

void fpga_manage::mapping_enable_deal() { port_job_deal(false); }

void fpga_manage::port_job_deal(bool save) {
    if (jobHeld()) return;
    uint8_t& step = g_send_para[1];
    uint8_t& port = g_send_para[2];
    // Steps that need no wait follow each other in the same cycle.
    for (int chained = 0; chained < 2 * kPorts + 4; ++chained) {
        switch (step) {
            case 0:
                port = 0;
                step = 1;
                debugPrint("\n start send save para!!! ");
                break;
            case 1: {
                if (port >= kPorts) {
                    step = 4;
                    break;
                }
                const uint16_t cards = get_port_card_num(port);
                g_send_para[10] = static_cast<uint8_t>(std::min<uint16_t>(cards, 255));
                if (cards) {
                    step = 2;
                    if (save)
                        debugPrint("\n send rcv card port : %d,%d!!! \n", port, cards);
                    else
                        debugPrint("\n send rcv card port : %d,card_num =%d!!! \n", port, cards);
                } else {
                    ++port;
                    debugPrint(save ? "\n no card to send save para!!! "
                                    : "\n no card to send mapping enable para!!! ");
                }
                break;
            }
            case 2: {
                uint8_t frame[32];
                int n = save ? save_para_cmd_create(frame, port)
                             : mapping_enable_cmd_create(port, frame);
                job_reply = 0;
                Send_to_port(frame, static_cast<size_t>(n), port, 0);
                reportJobProgress(100 * port / 7);
                ++port;
                noteJobTime();
                spinTime_ = G_timeTicks;
                step = 3;
                return;
            }
            case 3: {
                const uint32_t bound =
                    save ? kSaveReplyTicks + 100u * g_send_para[10] : kMappingReplyTicks;
                if (job_reply.exchange(0)) {
                    debugPrint("\n rcv message back!!! ");
                    step = 1;
                    break;
                }
                if (jobTicks() > bound) {
                    debugPrint("\n timeout!!! ");
                    writeLogMsg(2, QString("receiving cards on output %1 did not answer the %2")
                                       .arg(port)
                                       .arg(save ? "save" : "mapping enable"));
                    step = 1;
                    break;
                }
                spinJobProgress();
                return;
            }
            case 4:
                reportJobProgress(95);
                step = 9;
                noteJobTime();
                debugPrint(save ? "\n send save para over!!! " : "\n send mapping over!!! ");
                return;
            case 9:
                if (jobTicks() < kEndTicks) return;
                reportJobProgress(100);
                end_job();
                return;
            default:
                end_job();
                return;
        }
    }
}
