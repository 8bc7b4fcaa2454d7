/*
 * Builds the EDID images that the input slots present, and rewrites their timing on request. build
 * fills a base block through putTiming and putText, adds an empty timing extension, and closes
 * each 128-byte block with fixChecksum. defaultImage builds the four images once and returns
 * references to them. setCustomTiming derives a pixel clock from the slot's blanking, packs it
 * with putTiming12 into both detailed-timing positions, and re-checksums the base block.
 */
#include "video/edid.h"

#include <cstring>

namespace Edid {
namespace {

struct Timing {
    uint32_t clock;  // 10 kHz units
    int hAct, hFront, hSync, hBack;
    int vAct, vFront, vSync, vBack;
};

// Bytes 0..11 of a detailed timing descriptor; the sync-pulse high bits
// (byte 11) stay 0, which holds for every porch and sync width used here.
void putTiming12(uint8_t* d, uint32_t clock, int hAct, int hBlank, int vAct, int vBlank, int hFront,
                 int hSync, int vFront, int vSync) {
    d[0] = clock & 0xFF;
    d[1] = (clock >> 8) & 0xFF;
    d[2] = hAct & 0xFF;
    d[3] = hBlank & 0xFF;
    // Each 12-bit size is split into a low byte and a high nibble; hAct 1920 (0x780) and hBlank
    // 280 (0x118) give d[2]=0x80, d[3]=0x18, d[4]=0x71.
    d[4] = static_cast<uint8_t>(((hAct >> 8) & 0x0F) << 4 | ((hBlank >> 8) & 0x0F));
    d[5] = vAct & 0xFF;
    d[6] = vBlank & 0xFF;
    d[7] = static_cast<uint8_t>(((vAct >> 8) & 0x0F) << 4 | ((vBlank >> 8) & 0x0F));
    d[8] = hFront & 0xFF;
    d[9] = hSync & 0xFF;
    d[10] = static_cast<uint8_t>((vFront & 0x0F) << 4 | (vSync & 0x0F));
    d[11] = 0;
}

void putTiming(uint8_t* d, const Timing& t) {
    putTiming12(d, t.clock, t.hAct, t.hFront + t.hSync + t.hBack, t.vAct,
                t.vFront + t.vSync + t.vBack, t.hFront, t.hSync, t.vFront, t.vSync);
    d[12] = d[13] = d[14] = 0;  // image size unknown
    d[15] = d[16] = 0;          // no border
    d[17] = 0x1E;               // digital separate sync, both polarities positive
}

void putText(uint8_t* d, uint8_t tag, const char* text) {
    std::memset(d, 0, 18);
    d[3] = tag;
    size_t n = std::strlen(text);
    // Text of up to 13 bytes fits; longer text is cut at 13. Shorter text gets 0x0A after it and
    // spaces to the end, so the 10-letter slot names end in 0x0A, 0x20, 0x20.
    for (size_t i = 0; i < 13; ++i) d[5 + i] = i < n ? text[i] : (i == n ? 0x0A : 0x20);
}

void fixChecksum(uint8_t* block) {
    block[127] = 0;
    // Byte 127 makes the 128 bytes sum to 0 mod 256. A sum of 0x37 over bytes 0..126 gives 0xC9; a
    // sum of 0 gives 0x100, which the cast turns into 0.
    block[127] = static_cast<uint8_t>(0x100 - sum(0, block, 127));
}

Image build(int slot) {
    const Timing t1080p60{14850, 1920, 88, 44, 148, 1080, 4, 5, 36};
    const Timing t720p60{7425, 1280, 110, 40, 220, 720, 5, 5, 20};
    const Timing t2160p30{29700, 3840, 176, 88, 296, 2160, 8, 10, 72};
    // Slot 3 offers 2160p30 first and 1080p60 second; every other slot offers 1080p60 and 720p60.
    const bool wide = slot == 3;

    Image img{};
    uint8_t* b = img.data();
    const uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::memcpy(b, header, 8);
    b[8] = 0x6B;  // three-letter vendor code "ZZZ", 5 bits per letter
    b[9] = 0x5A;
    b[10] = static_cast<uint8_t>(0x10 + slot);  // product code: one per slot
    b[11] = 0x00;
    b[12] = static_cast<uint8_t>(slot + 1);  // serial number
    b[16] = 1;                               // week
    b[17] = 30;                              // year 2020
    b[18] = 1;                               // EDID 1.3
    b[19] = 3;
    b[20] = 0x80;  // digital input
    b[21] = 160;   // 160 x 90 cm
    b[22] = 90;
    b[23] = 120;   // gamma 2.2
    b[24] = 0x0A;  // RGB colour, preferred timing in the first descriptor
    // Chromaticity of a common display primaries set.
    const uint8_t chroma[10] = {0xEE, 0x91, 0xA3, 0x54, 0x4C, 0x99, 0x26, 0x0F, 0x50, 0x54};
    std::memcpy(b + 25, chroma, 10);
    b[35] = 0x21;                               // 640x480@60, 800x600@60
    b[36] = 0x08;                               // 1024x768@60
    for (int i = 38; i < 54; ++i) b[i] = 0x01;  // standard timings unused
    putTiming(b + kFirstTiming, wide ? t2160p30 : t1080p60);
    putTiming(b + kSecondTiming, wide ? t1080p60 : t720p60);
    // Range limits: 24-75 Hz, 15-140 kHz, up to 300 MHz.
    std::memset(b + 90, 0, 18);
    b[93] = 0xFD;
    b[95] = 24;
    b[96] = 75;
    b[97] = 15;
    b[98] = 140;
    b[99] = 30;
    b[100] = 0x00;
    b[101] = 0x0A;
    for (int i = 102; i < 108; ++i) b[i] = 0x20;
    const char* names[4] = {"VIDEO IN 1", "VIDEO IN 2", "VIDEO IN 3", "VIDEO IN 4"};
    putText(b + 108, 0xFC, names[slot & 3]);
    b[126] = 1;  // one extension
    fixChecksum(b);

    // Extension: a timing extension with no data blocks, no further descriptors.
    uint8_t* e = b + 128;
    e[0] = 0x02;
    e[1] = 0x03;
    // Byte 2 is the offset where descriptors would start; it equals the 4-byte header, so the
    // block carries no data blocks.
    e[2] = 4;
    e[3] = 0;
    fixChecksum(e);
    return img;
}

}  // namespace

uint8_t sum(uint8_t seed, const uint8_t* data, int length) {
    for (int i = 0; i < length; ++i) seed = static_cast<uint8_t>(seed + data[i]);
    return seed;
}

bool baseBlockValid(const uint8_t* image) {
    static const uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    // Only the header and the base block's checksum are checked; the extension is not examined.
    return std::memcmp(image, header, 8) == 0 && sum(0, image, 128) == 0;
}

const Image& defaultImage(int slot) {
    // All four images are built together on the first call. slot & 3 maps any slot number onto
    // them, so slot 4 gets slot 0's image.
    static const Image images[4] = {build(0), build(1), build(2), build(3)};
    return images[slot & 3];
}

const Blanking& customBlanking(int slot) {
    static const Blanking parallel{48, 32, 80, 3, 10, 49};
    static const Blanking vbyone{176, 88, 296, 8, 10, 72};
    return slot == 3 ? vbyone : parallel;
}

uint32_t customPixelClock(int width, int height, int refresh, int slot) {
    const Blanking& b = customBlanking(slot);
    uint64_t hTotal = uint64_t(width) + b.hFront + b.hSync + b.hBack;
    uint64_t vTotal = uint64_t(height) + b.vFront + b.vSync + b.vBack;
    // Slot 0 at 1920x1080@60 has totals 2080 x 1142, and 60*1142*2080/10000 gives 14252 (142.52
    // MHz). Slot 3 at 3840x2160@30 gives 29700.
    return static_cast<uint32_t>(uint64_t(refresh) * vTotal * hTotal / 10000);
}

bool setCustomTiming(Image& image, int width, int height, int refresh, int slot) {
    if (slot < 0 || slot > 3) return false;
    // 4095 is the largest size that the 12-bit descriptor fields hold.
    if (width <= 0 || height <= 0 || refresh <= 0 || width > 4095 || height > 4095) return false;
    uint32_t clock = customPixelClock(width, height, refresh, slot);
    // The descriptor's clock field is 16 bits wide.
    if (clock == 0 || clock > 0xFFFF) return false;
    const Blanking& b = customBlanking(slot);
    uint8_t d[12];
    putTiming12(d, clock, width, b.hFront + b.hSync + b.hBack, height, b.vFront + b.vSync + b.vBack,
                b.hFront, b.hSync, b.vFront, b.vSync);
    // Only bytes 0..11 of each descriptor change; the image size, border and sync flag bytes keep
    // their earlier values.
    std::memcpy(image.data() + kFirstTiming, d, 12);
    std::memcpy(image.data() + kSecondTiming, d, 12);
    // Only the base block is re-checksummed, because the extension is not changed.
    fixChecksum(image.data());
    return true;
}

}  // namespace Edid
