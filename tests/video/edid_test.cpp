/*
 * Checks the EDID helper: the four default images have valid base blocks whose detailed
 * descriptors at 54 and 72 both carry timings. Validity needs the header and checksum, and
 * setCustomTiming packs a timing into both descriptors or leaves the image untouched when it
 * refuses.
 */
#include "video/edid.h"

#include <gtest/gtest.h>

namespace {

TEST(Edid, DefaultImagesAreValidWithTwoTimings) {
    for (int slot = 0; slot < 4; ++slot) {
        const Edid::Image& img = Edid::defaultImage(slot);
        EXPECT_TRUE(Edid::baseBlockValid(img.data())) << slot;
        // Both descriptors are timings (non-zero clock), the extension sums to 0 too.
        EXPECT_NE(img[54] | img[55] << 8, 0) << slot;
        EXPECT_NE(img[72] | img[73] << 8, 0) << slot;
        EXPECT_EQ(Edid::sum(0, img.data() + 128, 128), 0) << slot;
    }
}

TEST(Edid, ValidityNeedsHeaderAndChecksum) {
    struct Case {
        const char* what;
        int offset;
        uint8_t value;
        bool valid;
    } cases[] = {
        {"untouched", -1, 0, true},        {"first byte 0x01", 0, 0x01, false},
        {"header byte 6", 6, 0xFE, false}, {"last header byte", 7, 0xFF, false},
        {"checksum", 127, 0x00, false},    {"extension byte (not checked)", 200, 0x12, true},
    };
    for (const auto& c : cases) {
        Edid::Image img = Edid::defaultImage(0);
        if (c.offset >= 0) {
            // Flipping the low bit when the byte already holds the target value makes every case a
            // real change.
            if (img[c.offset] == c.value)
                img[c.offset] ^= 0x01;
            else
                img[c.offset] = c.value;
        }
        EXPECT_EQ(Edid::baseBlockValid(img.data()), c.valid) << c.what;
    }
}

TEST(Edid, CustomTimingFillsBothDescriptors) {
    struct Case {
        int slot, w, h, r;
        // Pixel clock in 10 kHz units from total width × total height × rate: (1920+160) ×
        // (1080+62) × 60 = 142,521,600 Hz gives 14252, and the 720p50 case truncates 5630.4 to
        // 5630.
        uint16_t clock;
        int hBlank, vBlank, hFront, hSync, vFront, vSync;
    } cases[] = {
        {0, 1920, 1080, 60, 14252, 160, 62, 48, 32, 3, 10},
        {2, 1920, 1080, 60, 14252, 160, 62, 48, 32, 3, 10},
        {3, 1920, 1080, 60, 17409, 560, 90, 176, 88, 8, 10},
        {1, 1280, 720, 50, 50 * 782 * 1440 / 10000, 160, 62, 48, 32, 3, 10},
        {3, 3840, 2160, 60, 59400, 560, 90, 176, 88, 8, 10},
    };
    for (const auto& c : cases) {
        Edid::Image img = Edid::defaultImage(c.slot);
        ASSERT_TRUE(Edid::setCustomTiming(img, c.w, c.h, c.r, c.slot)) << c.slot;
        EXPECT_TRUE(Edid::baseBlockValid(img.data()));
        for (int d : {54, 72}) {
            const uint8_t* t = img.data() + d;
            EXPECT_EQ(t[0] | t[1] << 8, c.clock) << d;
            // Each size keeps its low 8 bits in its own byte and its high 4 bits in a nibble of
            // byte 4 or 7.
            EXPECT_EQ(t[2] | (t[4] >> 4) << 8, c.w);
            EXPECT_EQ(t[3] | (t[4] & 0x0F) << 8, c.hBlank);
            EXPECT_EQ(t[5] | (t[7] >> 4) << 8, c.h);
            EXPECT_EQ(t[6] | (t[7] & 0x0F) << 8, c.vBlank);
            EXPECT_EQ(t[8], c.hFront);
            EXPECT_EQ(t[9], c.hSync);
            // Byte 10 holds vertical front porch in the high nibble and sync width in the low one;
            // byte 11, with their upper bits, stays 0.
            EXPECT_EQ(t[10], c.vFront << 4 | c.vSync);
            EXPECT_EQ(t[11], 0);
        }
        // The rest of the descriptor (sync flags) is left as it was.
        EXPECT_EQ(img[54 + 17], Edid::defaultImage(c.slot)[54 + 17]);
    }
}

TEST(Edid, TimingsADescriptorCannotCarryAreRefused) {
    struct Case {
        // Refused: a zero size or rate, a width of 4096 that 12 bits cannot hold, slots outside 0
        // to 3, and 4000 × 4000 at 120 Hz.
        int slot, w, h, r;
    } cases[] = {{0, 0, 1080, 60},    {0, 1920, 0, 60},     {0, 1920, 1080, 0},
                 {0, 4096, 1080, 60}, {3, 4000, 4000, 120}, {4, 1920, 1080, 60},
                 {-1, 1920, 1080, 60}};
    for (const auto& c : cases) {
        Edid::Image img = Edid::defaultImage(0);
        EXPECT_FALSE(Edid::setCustomTiming(img, c.w, c.h, c.r, c.slot))
            << c.slot << " " << c.w << "x" << c.h << "@" << c.r;
        EXPECT_EQ(img, Edid::defaultImage(0));
    }
}

}  // namespace
