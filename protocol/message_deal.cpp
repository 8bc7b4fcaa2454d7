#include "protocol/message_deal.h"

int message_deal::message_group_deal(uint8_t*, size_t, int) { return 0; }
