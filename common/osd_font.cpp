/*
 * Reads and writes the font header's fields at fixed little-endian offsets and looks up a font's
 * flash place by encoding and glyph size; build produces the very bytes that parse reads back.
 */
#include "common/osd_font.h"

#include <algorithm>
#include <cstring>

namespace OsdFont {

Header parse(const uint8_t* b) {
    Header h;
    // The magic test is only recorded; the other fields are decoded whether or not it matches.
    h.hasMagic = std::memcmp(b, kMagic, sizeof kMagic) == 0;
    h.encoding = b[5];
    h.length = static_cast<uint32_t>(b[6]) | static_cast<uint32_t>(b[7]) << 8 |
               static_cast<uint32_t>(b[8]) << 16 | static_cast<uint32_t>(b[9]) << 24;
    h.glyphSize = b[18];
    h.glyphs = static_cast<uint16_t>(b[19] | b[20] << 8);
    return h;
}

const Place* placeOf(uint8_t encoding, uint8_t glyphSize) {
    for (const Place& p : kPlaces)
        if (p.encoding == encoding && p.glyphSize == glyphSize) return &p;
    return nullptr;
}

std::vector<uint8_t> build(uint8_t encoding, uint8_t glyphSize, uint16_t glyphs,
                           const std::vector<uint8_t>& bitmap) {
    // Header bytes 4, 10..17 and 21..34 stay zero.
    std::vector<uint8_t> out(kHeaderSize + bitmap.size(), 0);
    std::memcpy(out.data(), kMagic, sizeof kMagic);
    out[5] = encoding;
    // The length includes the header: a 100-byte bitmap gives 135.
    const uint32_t length = static_cast<uint32_t>(kHeaderSize + bitmap.size());
    for (int i = 0; i < 4; ++i) out[6 + i] = static_cast<uint8_t>(length >> (8 * i));
    out[18] = glyphSize;
    out[19] = static_cast<uint8_t>(glyphs);
    out[20] = static_cast<uint8_t>(glyphs >> 8);
    std::copy(bitmap.begin(), bitmap.end(), out.begin() + kHeaderSize);
    return out;
}

}  // namespace OsdFont
