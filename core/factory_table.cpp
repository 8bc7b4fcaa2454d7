#include "core/factory_table.h"

namespace {

struct Builder {
    std::array<uint8_t, 4096> t{};
    // Writes a little-endian word at parameter-image offset `image`.
    void word(int image, uint16_t v) {
        int at = image - ParamFile::kImageOffset;
        t[at] = v & 0xFF;
        t[at + 1] = v >> 8;
    }
};

std::array<uint8_t, 4096> build() {
    Builder b;
    b.t[0] = b.t[1] = 0xAA;
    b.word(770, 100);
    for (int port = 0; port < 6; ++port) {
        bool uhd = port >= 4;
        b.word(896 + 6 * port, uhd ? 3840 : 1920);
        b.word(898 + 6 * port, uhd ? 2160 : 1080);
        b.word(900 + 6 * port, 60);
    }
    b.word(1376, 0);
    b.word(1378, 1920);
    b.word(1380, 1080);
    b.word(1386, 1);
    b.word(1388, 1);
    b.word(1390, 1920);
    b.word(1392, 1080);
    for (int rect : {1408, 1416}) {
        b.word(rect + 4, 1920);
        b.word(rect + 6, 1080);
    }
    for (int i = 0; i < 40; ++i) {
        int e = 1472 + 10 * i;
        b.word(e, 0x0002);
        b.word(e + 6, 1920);
        b.word(e + 8, 1080);
    }
    b.word(2176, 100);
    b.word(2178, 50);
    b.word(2180, 10);
    b.word(2182, 50);
    b.word(2184, 2);
    b.word(2186, 64);
    b.word(2188, 64);
    b.word(2190, 64);
    for (int i = 0; i < 15; ++i) b.word(2210 + 2 * i, static_cast<uint16_t>(i + 1));
    b.word(2270, 1);
    for (int w = 0; w < 6; ++w) {
        int r = 2272 + 26 * w;
        b.word(r, w == 0 ? 1 : 0);
        b.word(r + 8, 1);
        b.word(r + 14, 1920);
        b.word(r + 16, 1080);
    }
    for (int i = 0; i < 16; ++i) {
        b.word(2816 + 4 * i, 60);
        b.word(2818 + 4 * i, 60);
    }
    return b.t;
}

}  // namespace

const std::array<uint8_t, 4096>& factoryParameterFile() {
    static const std::array<uint8_t, 4096> table = build();
    return table;
}
