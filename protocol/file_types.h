#pragma once
#include <QString>
#include <cstddef>
#include <cstdint>

// The kinds of file the PC tool moves with command 0xC0 and where each lives.
namespace FileType {
enum : uint32_t {
    None = 0,
    App = 1,       // "FMCU": the new application, activated by register 14
    Boot = 2,      // "FBOT": accepted and discarded
    Kernel = 3,    // "FKRN": the kernel partition
    Logo = 4,      // "LOGO": the boot logo partition
    Alias = 5,     // "ALIS": the names the user gives sources, modes, windows
    Mode = 7,      // "MO" + two hex digits: the menu file of a user mode
    Menu = 8,      // "OSDS": the on-screen menu
    Recovery = 9,  // "QZFX" or a named file: a receiving-card recovery package
    Mapping = 13,  // "QZFR" or a named file: a smart-mapping package
};

constexpr const char* kKernelDevice = "/dev/mtd10";
constexpr const char* kLogoDevice = "/dev/mtd8";
constexpr uint32_t kKernelImage = 0x500000;  // bytes erased and written
constexpr uint32_t kLogoImage = 0x60000;
constexpr uint32_t kLogoHeader = 372;  // the boot loader's display header before the picture
constexpr int kModeCount = 16;

// A type and its destination: `path` before the root prefix for files;
// packages also name their folder and their name in it.
struct Target {
    uint32_t type = None;
    QString path;
    QString folder;  // Recovery, Mapping
    QString name;
    bool isPackage() const { return type == Recovery || type == Mapping; }
};

// The four-character code of a write start (the "MO" digits included) and
// the type byte that follows it. false: a code without a type, or a mode
// number outside 1 to 16.
bool fromWriteCode(const uint8_t code[4], uint8_t typeByte, Target& out);
// The codes a read may name: "ALIS", "OSDS", "MO" + digits.
bool fromReadCode(const uint8_t code[4], Target& out);
// A named package of type 9 or 13; the name is checked when it is used.
bool package(uint32_t type, const QString& name, Target& out);
// The user-mode menu file, 1 to 16: "/data/modes/MO0a.json" for 10.
QString modeFile(int mode);

// Fills the display header of a logo partition image (`image` holds at
// least kLogoHeader bytes) for a picture of `pictureLength` bytes.
void fillLogoHeader(uint8_t* image, uint32_t pictureLength);
}  // namespace FileType
