/*
 * Implements the links' PassThroughPort on the fpga_manage singleton. Locking uses its
 * passby_mutex, and the answer-ready flag is its answer_ready field. A body handed over goes to
 * Dealwith1_PC_to_eth and counts as accepted only when that returns 1. service runs
 * reg_IRQ_Dealwith once.
 */
#include "app/fpga_pass_through.h"

#include "ledout/fpga_manage.h"

void FpgaPassThrough::lock() { ::pthread_mutex_lock(&fpga_manage::pInstance()->passby_mutex); }

void FpgaPassThrough::unlock() { ::pthread_mutex_unlock(&fpga_manage::pInstance()->passby_mutex); }

bool FpgaPassThrough::answerReady() { return fpga_manage::pInstance()->answer_ready != 0; }

void FpgaPassThrough::clearAnswerReady() { fpga_manage::pInstance()->answer_ready = 0; }

bool FpgaPassThrough::handOver(const uint8_t* body, size_t length) {
    return fpga_manage::pInstance()->Dealwith1_PC_to_eth(length, body) == 1;
}

void FpgaPassThrough::service() { fpga_manage::pInstance()->reg_IRQ_Dealwith(0, 0); }

void FpgaPassThrough::setAnswerSink(int linkCode, AnswerSink sink) {
    // The sending card hands over card frames; the link wants them escaped.
    if (!sink) {
        fpga_manage::setAnswerSink(linkCode, nullptr);
        return;
    }
    // Each body the manager delivers is escaped with protocol_phy::encode before it reaches the
    // link's sink. An empty sink clears the registration instead.
    fpga_manage::setAnswerSink(linkCode, [sink](const std::vector<uint8_t>& body) {
        sink(protocol_phy::encode(body.data(), body.size()));
    });
}

FpgaPassThrough& FpgaPassThrough::instance() {
    static FpgaPassThrough port;
    return port;
}
