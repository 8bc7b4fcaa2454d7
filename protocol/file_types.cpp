/*
 * Maps the four-character codes of the transfer requests to a Target: a type plus the path, folder
 * or name it is stored under. fromWriteCode tries its fixed table, then the two package codes with
 * their matching type byte, and then falls through to fromReadCode. fromReadCode knows the alias
 * file, the menu file and the mode codes. Every lookup first resets `out`, so a failed one leaves
 * an empty Target. fillLogoHeader writes the display header that the logo partition needs in front
 * of the picture.
 */
#include "protocol/file_types.h"

#include <cstring>

#include "core/app_install.h"
#include "ledout/rcv_recovery.h"
#include "video/json_parse.h"
#include "video/omenu.h"

namespace {

bool is(const uint8_t code[4], const char* text) { return std::memcmp(code, text, 4) == 0; }

// Accepts upper and lower case, so "MO0A" and "MO0a" name the same mode.
int hexDigit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "MO" + two hex digits naming a mode 1 to 16.
bool modeCode(const uint8_t code[4], FileType::Target& out) {
    if (code[0] != 'M' || code[1] != 'O') return false;
    const int high = hexDigit(code[2]), low = hexDigit(code[3]);
    if (high < 0 || low < 0) return false;
    // Two hex digits: "MO10" gives 16, the highest accepted, while "MO00" (0) and "MO11" (17) are
    // refused.
    const int mode = high * 16 + low;
    if (mode < 1 || mode > FileType::kModeCount) return false;
    out.type = FileType::Mode;
    out.path = FileType::modeFile(mode);
    return true;
}

// Little-endian: 0x1234 is stored as 0x34, 0x12, 0, 0.
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF;
}

}  // namespace

QString FileType::modeFile(int mode) {
    return QString("/data/modes/MO%1.json").arg(mode, 2, 16, QChar('0'));
}

bool FileType::fromReadCode(const uint8_t code[4], Target& out) {
    out = Target();
    if (is(code, "ALIS")) {
        out.type = Alias;
        out.path = JsonParse::kPath;
        return true;
    }
    if (is(code, "OSDS")) {
        out.type = Menu;
        out.path = Omenu::kPath;
        return true;
    }
    return modeCode(code, out);
}

bool FileType::fromWriteCode(const uint8_t code[4], uint8_t typeByte, Target& out) {
    out = Target();
    struct Fixed {
        const char* code;
        uint32_t type;
        const char* path;
    };
    static const Fixed kFixed[] = {
        {"FMCU", App, AppInstall::kNewApp},
        {"FBOT", Boot, ""},
        {"FKRN", Kernel, kKernelDevice},
        {"LOGO", Logo, kLogoDevice},
    };
    for (const Fixed& f : kFixed) {
        if (!is(code, f.code)) continue;
        out.type = f.type;
        out.path = f.path;
        return true;
    }
    // The package codes count only with the matching type byte; with any other byte they go on to
    // fromReadCode, which knows neither, so the lookup fails.
    if (is(code, "QZFX") && typeByte == Recovery) return package(Recovery, "QZFX", out);
    if (is(code, "QZFR") && typeByte == Mapping) return package(Mapping, "QZFR", out);
    return fromReadCode(code, out);
}

bool FileType::package(uint32_t type, const QString& name, Target& out) {
    out = Target();
    if (type != Recovery && type != Mapping) return false;
    out.type = type;
    out.folder = type == Recovery ? rcvRecovery::kRecoveryDir : rcvRecovery::kSmartDir;
    out.name = name;
    out.path = out.folder + "/" + name;
    return true;
}

void FileType::fillLogoHeader(uint8_t* image, uint32_t pictureLength) {
    std::memcpy(image + 0, "SSTA", 4);
    std::memcpy(image + 12, "DISP", 4);
    std::memcpy(image + 72, "LMT050_N", 8);  // the panel's name
    // 320 as little-endian bytes 0x40, 0x01.
    image[156] = 320 & 0xFF;                 // panel width and height
    image[157] = 320 >> 8;
    image[158] = 240;
    image[159] = 0;
    std::memcpy(image + 328, "LOGO", 4);
    // The picture length rounded up to a multiple of four: 5 becomes 8, and 8 stays 8.
    put32(image + 360, (pictureLength + 3) & ~3u);
}
