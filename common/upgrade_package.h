#pragma once
// The upgrade package: one file bundling the application, the sending card's
// FPGA images and the scaler's OSD font, each with its version. Read by the
// box (USB stick, file transfer) and written by the PC tool. Multi-byte
// fields are little-endian.
//
//   header (49 bytes): 0 file type, 1 file version, 2 publish type (0x80: a
//     versioned release, installed versions are skipped; else every image
//     is written), 18..19 controller type (0x8D52), 47..48 child count
//   child entries (21 bytes each, from byte 49): 0 child type, 1..4 length,
//     5..8 offset in the package, 9..14 version (year, month, date, hard,
//     soft, fuc), 15..18 flash address, 19..20 sector count
//   FPGA image: a 64-byte header (16 kind, 17 format version, 18 and 20
//     controller class, 23..26 version, 31..34 length of the configuration
//     that follows it), then the configuration written to the FPGA's flash
//   OSD font: see osd_font.h; written whole, header included.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace UpgradePackage {

constexpr uint32_t kHeaderSize = 49;
constexpr uint32_t kEntrySize = 21;
constexpr uint32_t kFpgaHeaderSize = 64;
constexpr uint16_t kControllerType = 0x8D52;
constexpr uint8_t kVersionedRelease = 0x80;
// A real package holds the application, two FPGA images and four fonts, and
// at most a few entries for other models of the range beside them.
constexpr uint16_t kMaxEntries = 32;

enum ChildType : uint8_t { FpgaA = 7, FpgaB = 8, Application = 10, Font = 13 };
const char* childName(uint8_t type);  // "application", "FPGA A", ... or "unknown"
// Whether this box installs children of `type`; others are skipped.
bool installs(uint8_t type);

struct Version {
    uint8_t year = 0, month = 0, date = 0, hard = 0, soft = 0, fuc = 0;
    bool operator==(const Version& o) const;
    std::string text() const;  // "24.7.28 11.2.0"
};

struct Header {
    uint8_t fileType = 0;
    uint8_t fileVersion = 0;
    uint8_t publishType = 0;
    uint16_t controllerType = 0;
    uint16_t childCount = 0;
};

struct Entry {
    uint8_t type = 0;
    uint32_t length = 0;
    uint32_t offset = 0;
    Version version;
    uint32_t flashAddress = 0;
    uint16_t sectorCount = 0;
};

struct FpgaHeader {
    uint8_t kind = 0;  // 1 FCG, 2 ACG
    uint8_t formatVersion = 0;
    uint8_t controllerClass = 0;  // 0 sending, 1 receiving, 2 multi-function
    uint8_t version[4] = {};
    uint32_t configurationLength = 0;
};

Header parseHeader(const uint8_t* bytes);          // kHeaderSize bytes
Entry parseEntry(const uint8_t* bytes);            // kEntrySize bytes
FpgaHeader parseFpgaHeader(const uint8_t* bytes);  // kFpgaHeaderSize bytes

// Reads `length` bytes at `offset` of the package; false when it cannot.
using Reader = std::function<bool(uint64_t offset, uint32_t length, uint8_t* out)>;

// What a package may hold: its children are read into a work buffer of
// `bufferSize` bytes, FPGA configurations go to a flash of `fpgaFlashSize`.
struct Limits {
    uint32_t bufferSize = 0x500000;
    uint32_t fpgaFlashSize = 0x800000;
};

// A package checked whole, before anything of it is written.
struct Checked {
    bool ok = false;
    std::string problem;  // why it was refused
    Header header;
    std::vector<Entry> entries;
    std::vector<FpgaHeader> fpgaHeaders;  // per entry; zero for other types
};
// Every length and offset of the header, the entries and the image headers
// is checked against the package's size and the limits; a font is checked by
// osd_font.h's rules. An entry of an unknown type is listed and ignored, but
// a package of more than kMaxEntries entries, or of nothing the box
// installs, is refused.
Checked check(uint64_t packageSize, const Reader& read, const Limits& limits = Limits());

// --- building (the PC tool, the tests) ---
struct Child {
    uint8_t type = 0;
    Version version;
    std::vector<uint8_t> data;  // the child as stored (FPGA and font with their headers)
};
std::vector<uint8_t> build(uint8_t publishType, const std::vector<Child>& children,
                           uint16_t controllerType = kControllerType);
// An FPGA child: the 64-byte header for `configuration`, then the configuration.
std::vector<uint8_t> fpgaChild(const std::vector<uint8_t>& configuration, const Version& version);

}  // namespace UpgradePackage
