/*
 * Decodes the flash device and byte address that a flash command body names in its little-endian
 * 32-bit field at byte 10; device numbers without a case below keep the struct's defaults.
 */
#include "protocol/flash_device.h"

#include "protocol/frame_fields.h"

FlashDevice FlashDevice::decode(const uint8_t* body) {
    uint32_t raw = FrameField::u32(body + 10);
    FlashDevice d;
    int number;
    if (FrameField::isLocal(body)) {
        // A raw value of 0x04123456 gives device 4 at address 0x123456: the scaler on chip select
        // 4, with 32 MiB.
        number = raw >> 24;
        d.address = raw & 0xFFFFFF;
    } else {
        number = FrameField::unit(body) + 2;  // unit 1 -> device 2, unit 2 -> device 3
        d.address = raw;
    }
    switch (number) {
        case 0:
            d.window = true;
            break;
        case 3:
            d.chipSelect = 3;
            break;
        case 4:
            d.kind = Scaler;
            d.chipSelect = 4;
            d.size = 32u << 20;
            break;
        case 8:
            d.kind = Ignored;
            d.chipSelect = 8;
            d.size = 64u << 10;
            break;
        default:  // 1, 2, 5, 6, 7 and anything above 8
            break;
    }
    return d;
}
