/*
 * Parameter-RAM read and write commands. Both take a 32-bit address at byte 10 and a 16-bit count
 * at byte 14. Local-addressed frames go to LocalRam; all others go to CardRam for the unit the
 * frame names.
 */
#include "protocol/card_ram.h"
#include "protocol/frame_fields.h"
#include "protocol/local_ram.h"
#include "protocol/message_deal.h"

using namespace FrameField;

namespace {
constexpr size_t kDataOffset = 18;

// A refused read answers two payload bytes: the refused status and a zero.
int refuseRead(uint8_t* body) {
    body[10] = kRefused;
    body[11] = 0;
    return 2;
}
}  // namespace

int message_deal::write_ram(uint8_t* body, size_t length) {
    if (!holds(length, kDataOffset)) return status(body, kRefused);
    uint32_t address = u32(body + 10);
    uint32_t n = u16(body + 14);
    // Checks that the whole data block lies inside the frame: a count of 100 needs a length of at
    // least 118.
    if (!holds(length, kDataOffset + n)) return status(body, kRefused);
    const uint8_t* data = body + kDataOffset;
    uint8_t result = isLocal(body) ? LocalRam::write(address, data, n)
                                   : CardRam::write(address, data, n, unit(body));
    return status(body, result);
}

int message_deal::read_ram(uint8_t* body, size_t length) {
    if (!holds(length, 16)) return refuseRead(body);
    uint32_t address = u32(body + 10);
    uint32_t n = u16(body + 14);
    // The data follows a one-byte status, so n + 1 payload bytes must fit kMaxAnswer.
    if (n + 1 > kMaxAnswer) return refuseRead(body);
    // A zero count is answered with the status byte alone.
    if (n == 0) return status(body, kDone);
    uint8_t* out = body + 11;
    if (isLocal(body))
        LocalRam::read(address, n, out);
    else if (!CardRam::read(address, n, unit(body), out))
        return refuseRead(body);
    body[10] = kDone;
    return static_cast<int>(n + 1);
}
