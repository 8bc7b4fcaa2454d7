// The smart-mapping job: the position of every card of one port, written
// card by card in chain order, then one frame that makes the port's cards
// adopt what they were given.
#include <algorithm>

#include "core/global.h"
#include "core/log_msg.h"
#include "core/utils.h"
#include "ledout/fpga_manage.h"

namespace {
// A reply not seen within this many jobTicks() counts as a timeout, for a card's position frame
// and for the adopt frame alike.
constexpr uint32_t kReplyTicks = 1200;
constexpr uint32_t kEndTicks = 201;
// Bytes sent of each position frame; rcv_card_cmd_create's return value is not a length, so the
// length is fixed here.
constexpr size_t kPositionFrame = 23;
constexpr uint8_t kMaxCardNumber = 255;  // card numbers are one byte in the descriptor
const fpga_manage::SCAN_PARA kAdopt = {1, 0xFF, 0xFF};

// Cards the job gives a position: those the port has, as far as the grid
// holds them. Cards past the grid keep the position they had.
uint8_t cardsToMap(uint16_t cards) {
    // A grid with no rows or no columns gives 0 cards to map.
    const int grid = g_line_type.rows * g_line_type.columns;
    // For example 40 cards on a 4 × 8 grid: min(40, 32, 255) = 32 cards get a position.
    return static_cast<uint8_t>(std::min<int>({cards, grid, kMaxCardNumber}));
}
}  // namespace

// Resumes a step machine kept in g_send_para (1 the step, 2 the port, 8 the next card, 10 the
// cards to map), going on from where the last call returned.
void fpga_manage::SmartMapping_deal() {
    if (jobHeld()) return;
    uint8_t& step = g_send_para[1];
    uint8_t& port = g_send_para[2];
    uint8_t& card = g_send_para[8];
    uint8_t& count = g_send_para[10];
    // Up to four steps run per call; a step that sends or must wait returns instead, so the next
    // call picks up there.
    for (int chained = 0; chained < 4; ++chained) {
        switch (step) {
            case 0:
                card = 0;
                port = g_line_type.port;
                step = 1;
                debugPrint("\n start send rcv card smartmapping!!! ");
                break;
            case 1: {
                const uint16_t cards = get_port_card_num(port);
                count = cardsToMap(cards);
                if (cards > count && card == 0)
                    writeLogMsg(2, QString("smart mapping: %1 cards on output %2, the grid "
                                           "places %3; the others keep their position")
                                       .arg(cards)
                                       .arg(port + 1)
                                       .arg(count));
                if (count == 0) {
                    step = 4;
                } else if (card >= count) {
                    step = 5;
                    debugPrint("\n no card to send rcv card smartmapping!!! write reg  ");
                } else {
                    step = 2;
                    debugPrint("\n send rcv card port : %d, index : %d!!! \n", port, card);
                }
                break;
            }
            case 2: {
                uint8_t frame[32];
                rcv_card_cmd_create(frame, port);  // returns its check byte, not its length
                // Cleared before sending, so a reply noted before this send does not end the wait
                // in step 3.
                job_reply = 0;
                Send_to_port(frame, kPositionFrame, port, 0);
                ++card;
                // Progress counts count + 1 frames, the adopt frame last: with count 3 it reports
                // 25, 50 and 75 after the three cards.
                reportJobProgress(100 * card / (count + 1));
                noteJobTime();
                spinTime_ = G_timeTicks;
                step = 3;
                return;
            }
            case 3:
            case 6:
                if (job_reply.exchange(0)) {
                    debugPrint("\n rcv message back!!! ");
                } else if (jobTicks() > kReplyTicks) {
                    debugPrint("\n timeout!!! ");
                    writeLogMsg(2, step == 3 ? QString("smart mapping: card %1 on output %2 did "
                                                       "not answer its position")
                                                   .arg(card - 1)
                                                   .arg(port + 1)
                                             : QString("smart mapping: the cards on output %1 "
                                                       "did not answer the adopt frame")
                                                   .arg(port + 1));
                } else {
                    spinJobProgress();
                    return;
                }
                // A timeout does not stop the job: it goes on with the next card, or after the
                // adopt frame to the check in step 5.
                step = step == 3 ? 1 : 5;
                break;
            case 5: {
                // After the adopt frame card is count + 1, so the frame is sent once; card also
                // exceeds count when the port reports fewer cards than before, and then no adopt
                // frame is sent.
                if (card != count) {
                    step = 4;
                    break;
                }
                uint8_t frame[32];
                int n = ram_reset_cmd_create(frame, kAdopt, port);
                job_reply = 0;
                Send_to_port(frame, static_cast<size_t>(n), port, 0);
                reportJobProgress(100 * card / (count + 1));
                // Raised after the progress report, marking the adopt frame as sent.
                ++card;
                noteJobTime();
                spinTime_ = G_timeTicks;
                step = 6;
                return;
            }
            case 4:
                reportJobProgress(90);
                noteJobTime();
                step = 9;
                debugPrint("\n send rcv card smartmapping over!!! ");
                return;
            case 9:
                // Counts from noteJobTime() in step 4.
                if (jobTicks() < kEndTicks) return;
                reportJobProgress(100);
                debugPrint("\n send rcv card smartmapping ending !!! ");
                end_job();
                return;
            default:
                end_job();
                return;
        }
    }
}
