#pragma once
// An OSD font as stored in the scaler's serial flash and carried in upgrade
// packages: a 35-byte header, then the glyphs.
//   0..3 "KFNT", 5 encoding (0 CJK, 1 ASCII), 6..9 length of the whole font,
//   header included, 18 glyph size (0x20 or 0x40 dots), 19..20 glyph count.
// Each of the four fonts has its own place in the flash; a font must end
// before the next one's place begins.
#include <cstdint>
#include <vector>

namespace OsdFont {

constexpr uint32_t kHeaderSize = 35;
constexpr uint8_t kMagic[4] = {'K', 'F', 'N', 'T'};

struct Header {
    uint8_t encoding = 0xFF;
    uint8_t glyphSize = 0;
    uint32_t length = 0;
    uint16_t glyphs = 0;
    bool hasMagic = false;
};
Header parse(const uint8_t* bytes);  // kHeaderSize bytes

// The four places, in the order the scaler keeps its font words: 32-dot
// ASCII, 32-dot CJK, 64-dot ASCII, 64-dot CJK.
struct Place {
    uint8_t encoding;
    uint8_t glyphSize;
    uint32_t address;
    uint32_t room;  // bytes up to the next place (the last: to the end of a 32 MiB flash)
};
constexpr Place kPlaces[4] = {{1, 0x20, 0x000000, 0x010000},
                              {0, 0x20, 0x010000, 0x400000},
                              {1, 0x40, 0x410000, 0x040000},
                              {0, 0x40, 0x450000, 0x1BB0000}};
// The place of a font, or nullptr for an encoding or size that has none.
const Place* placeOf(uint8_t encoding, uint8_t glyphSize);

// A font file for `glyphs` glyphs of the given size (the glyph bits are
// `bitmap`, glyph after glyph).
std::vector<uint8_t> build(uint8_t encoding, uint8_t glyphSize, uint16_t glyphs,
                           const std::vector<uint8_t>& bitmap);

}  // namespace OsdFont
