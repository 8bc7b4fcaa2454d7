#include "ledout/board_time.h"
#include "protocol/frame_fields.h"
#include "protocol/message_deal.h"

using namespace FrameField;

// Refused when the frame is too short for the date bytes, or when BoardTime::setDate fails.
int message_deal::write_rtc_time(uint8_t* body, size_t length) {
    if (!holds(length, kPayload + BoardTime::kDateBytes)) return status(body, kRefused);
    return status(body, BoardTime::setDate(body + kPayload) ? kDone : kRefused);
}
