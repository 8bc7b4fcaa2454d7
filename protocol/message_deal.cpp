#include "protocol/message_deal.h"

#include "protocol/cloud_commands.h"
#include "protocol/file_transfer.h"

namespace {

using Handler = int (*)(uint8_t* body, size_t length);

struct Command {
    uint8_t code;
    Handler handler;
};

// Keyed by body byte 9. Codes answered without payload are listed so that the
// whole command set is visible in one place.
constexpr Command kCommands[] = {
    {0x60, &message_deal::write_ram},
    {0x61, &message_deal::read_ram},
    {0x70, &message_deal::cmd_erase_flash},
    {0x71, &message_deal::cmd_write_flash},
    {0x72, &message_deal::cmd_read_flash},
    {0x81, &message_deal::param_save},
    {0x82, &message_deal::get_card_version},
    {0x83, &message_deal::get_card_uid},
    {0x84, &message_deal::start_update},
    {0x87, &message_deal::write_rtc_time},
    {0xA0, &message_deal::write_register},
    {0xA1, &message_deal::read_register},
    {0xA2, &message_deal::barcode_commands},
    {0xA4, &message_deal::net_commands},
    {0xB0, &message_deal::vedio_write_single_para},
    {FileTransfer::kCommand, &FileTransfer::command},
};

}  // namespace

int message_deal::message_group_deal(uint8_t* body, size_t length, int link) {
    if (!body || length < Frame::kHeaderSize) return 0;
    // Cloud commands share the upload state of the 4G link: other links get no answer.
    if (body[9] == CloudCommands::kCommand)
        return link == Link::kCloud ? CloudCommands::command(body, length) : 0;
    for (const Command& c : kCommands)
        if (c.code == body[9]) return c.handler(body, length);
    return 0;
}
