/*
 * Builds a .KEL upgrade package from the files named on the command line, or lists one with
 * --list. runPack reads each child: a file, a configuration generated for "@sim", or raw glyphs
 * wrapped in a font header. It passes the children to UpgradePackage::build and runs the package
 * check over the built bytes before writing anything. list reads an existing file through a
 * seek-and-read reader, then prints the header, each entry and the check's verdict. Problems with
 * the input leave through usageError with the pack usage text.
 */
#include "tools/kelctl/pack_command.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/osd_font.h"
#include "common/upgrade_package.h"
#include "hal/sim/fpga_configuration.h"
#include "tools/kelctl/client.h"

namespace kelctl {

const char* kPackUsage =
    "usage: kelctl pack --out FILE.KEL [--publish versioned|all|N] CHILDREN...\n"
    "       kelctl pack --list FILE\n"
    "builds an upgrade package for a USB stick (the box takes files ending in .KEL or\n"
    ".KELZK), or lists and checks what a package holds.\n"
    "children (each optional, at least one):\n"
    "  --app FILE          the application program\n"
    "  --fpga-a FILE       FPGA A's configuration (the 64-byte image header is added)\n"
    "  --fpga-b FILE       FPGA B's configuration\n"
    "                      FILE \"@sim\" makes a configuration the simulated board's FPGA\n"
    "                      loads; its registers then show the version given\n"
    "  --font FILE         an OSD font with its 35-byte header, or raw glyphs with\n"
    "                      --font-encoding 0|1 (0 CJK, 1 ASCII) and --font-size 32|64\n"
    "  --app-version V, --fpga-a-version V, --fpga-b-version V, --font-version V\n"
    "                      V = year.month.date.hard.soft.fuc, each 0-255 (year 24 = 2024;\n"
    "                      FPGA versions keep year, month, date and fuc, each 0-99)\n"
    "  --publish           versioned (0x80, the default): the box skips what it has\n"
    "                      installed; all (0x00): every image is written; or a number\n"
    "exit codes: 0 ok, 2 usage or unreadable input, 7 --list: the box would refuse it\n";

namespace {

using namespace UpgradePackage;

// Writes to stderr, prefixed "kelctl pack:", and returns the Usage exit code, which the usage text
// gives as 2.
int usageError(const std::string& why) {
    std::fprintf(stderr, "kelctl pack: %s\n%s", why.c_str(), kPackUsage);
    return exitCode(Status::Usage);
}

// Reads the whole file; an empty file succeeds with an empty `out`, so callers that need data
// check for that themselves.
bool readFile(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Needs exactly six non-empty decimal fields, each 0-255. "24.3.15.1.2.7" passes, "24.3.15" stops
// with n == 3, "1..2" hits an empty field, and a seventh field hits n == 6. The '-' test is needed
// because strtoul accepts a minus sign. `v` is written only on success.
bool parseVersion(const std::string& text, Version& v) {
    unsigned long parts[6] = {};
    std::stringstream in(text);
    std::string item;
    int n = 0;
    while (std::getline(in, item, '.')) {
        if (n == 6 || item.empty()) return false;
        char* end = nullptr;
        errno = 0;
        parts[n] = std::strtoul(item.c_str(), &end, 10);
        if (errno || *end || item[0] == '-' || parts[n] > 255) return false;
        ++n;
    }
    if (n != 6) return false;
    v = {static_cast<uint8_t>(parts[0]), static_cast<uint8_t>(parts[1]),
         static_cast<uint8_t>(parts[2]), static_cast<uint8_t>(parts[3]),
         static_cast<uint8_t>(parts[4]), static_cast<uint8_t>(parts[5])};
    return true;
}

// Packs two decimal digits into one byte, for example 24 -> (2 << 4) | 4 = 0x24. It is only
// correct for 0-99, which runPack ensures before calling it.
uint8_t bcd(uint8_t n) { return static_cast<uint8_t>((n / 10) << 4 | n % 10); }

// Only a glyph size of 0x20 counts as 32-dot; any other size is labelled 64-dot.
const char* fontPlaceName(const OsdFont::Header& h) {
    if (h.glyphSize == 0x20) return h.encoding == 1 ? "32-dot ASCII" : "32-dot CJK";
    return h.encoding == 1 ? "64-dot ASCII" : "64-dot CJK";
}

int list(const std::string& path) {
    // Opened at the end so that tellg gives the file size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return usageError("cannot read " + path + ": " + std::strerror(errno));
    const uint64_t size = static_cast<uint64_t>(in.tellg());
    auto reader = [&](uint64_t offset, uint32_t length, uint8_t* out) {
        // Clears eof/fail left by an earlier short read, so later seeks still work. The lambda
        // reports success only when all `length` bytes arrived.
        in.clear();
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(reinterpret_cast<char*>(out), length);
        return static_cast<uint32_t>(in.gcount()) == length;
    };
    const Checked c = check(size, reader);
    std::printf("%s: %llu bytes\n", path.c_str(), static_cast<unsigned long long>(size));
    // The header line is printed only when the file is at least a header long, but the check's
    // verdict and entries are printed in every case.
    if (size >= kHeaderSize) {
        std::printf("publish type 0x%02X (%s), controller type 0x%04X%s, %u children\n",
                    c.header.publishType,
                    c.header.publishType == kVersionedRelease ? "installed versions are skipped"
                                                              : "every image is written",
                    c.header.controllerType,
                    c.header.controllerType == kControllerType ? "" : " (not this controller)",
                    c.header.childCount);
    }
    for (size_t i = 0; i < c.entries.size(); ++i) {
        const Entry& e = c.entries[i];
        std::printf("  %zu  %-12s version %-16s offset %-9u length %u", i + 1, childName(e.type),
                    e.version.text().c_str(), e.offset, e.length);
        if (e.type == FpgaA || e.type == FpgaB)
            std::printf(", configuration %u bytes", c.fpgaHeaders[i].configurationLength);
        if (e.type == Font) {
            uint8_t raw[OsdFont::kHeaderSize];
            // A font entry gets its placement from the header bytes at the entry's offset; if
            // those bytes cannot be read, the line gets no font remark.
            if (reader(e.offset, sizeof raw, raw)) {
                const OsdFont::Header h = OsdFont::parse(raw);
                const OsdFont::Place* place = OsdFont::placeOf(h.encoding, h.glyphSize);
                if (place)
                    std::printf(", %s font at 0x%06X", fontPlaceName(h), place->address);
                else
                    std::printf(", a font the box cannot place (encoding %u, size %u)", h.encoding,
                                h.glyphSize);
            }
        }
        std::printf("\n");
    }
    // A package the check rejects exits with Malformed, which the usage text gives as 7.
    if (!c.ok) {
        std::printf("refused: %s\n", c.problem.c_str());
        return exitCode(Status::Malformed);
    }
    std::printf("the box would accept it\n");
    return 0;
}

// An empty `file` means the child was not given; without its --...-version option the version
// stays default-constructed.
struct ChildSpec {
    std::string file;
    Version version;
};

}  // namespace

// argv[0] is "pack", so parsing starts at 1; --help anywhere prints the usage and exits 0 at once.
int runPack(int argc, char** argv) {
    std::string out, listPath;
    uint8_t publish = kVersionedRelease;
    ChildSpec app, fpgaA, fpgaB, font;
    // -1 marks "not given"; any given value switches the font child to raw glyphs.
    long fontEncoding = -1, fontSize = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&](std::string& to) {
            if (i + 1 >= argc) return false;
            to = argv[++i];
            return true;
        };
        std::string value;
        if (a == "-h" || a == "--help") {
            std::fputs(kPackUsage, stdout);
            return 0;
        } else if (a == "--out" || a == "-o") {
            if (!next(out)) return usageError("--out needs a file");
        } else if (a == "--list") {
            if (!next(listPath)) return usageError("--list needs a file");
        } else if (a == "--publish") {
            if (!next(value)) return usageError("--publish needs versioned, all or a number");
            if (value == "versioned") {
                publish = kVersionedRelease;
            } else if (value == "all") {
                publish = 0;
            } else {
                char* end = nullptr;
                // Base 0 accepts both "128" and "0x80".
                const unsigned long n = std::strtoul(value.c_str(), &end, 0);
                if (value.empty() || *end || n > 255) return usageError("bad --publish " + value);
                publish = static_cast<uint8_t>(n);
            }
        } else if (a == "--app" || a == "--fpga-a" || a == "--fpga-b" || a == "--font") {
            ChildSpec& c = a == "--app"      ? app
                           : a == "--fpga-a" ? fpgaA
                           : a == "--fpga-b" ? fpgaB
                                             : font;
            if (!next(c.file)) return usageError(a + " needs a file");
        } else if (a == "--app-version" || a == "--fpga-a-version" || a == "--fpga-b-version" ||
                   a == "--font-version") {
            // Only "--app-version" has 'a' at index 2, so that test picks the application.
            ChildSpec& c = a[2] == 'a'               ? app
                           : a == "--fpga-a-version" ? fpgaA
                           : a == "--fpga-b-version" ? fpgaB
                                                     : font;
            if (!next(value) || !parseVersion(value, c.version))
                return usageError(a + " needs year.month.date.hard.soft.fuc (0-255 each)");
        } else if (a == "--font-encoding" || a == "--font-size") {
            if (!next(value)) return usageError(a + " needs a number");
            // The numbers are not checked here; the range check happens when the font is built.
            long n = std::strtol(value.c_str(), nullptr, 10);
            (a == "--font-encoding" ? fontEncoding : fontSize) = n;
        } else {
            return usageError("unknown argument " + a);
        }
    }
    // --list takes precedence: every child option is then ignored.
    if (!listPath.empty()) return list(listPath);
    if (out.empty()) return usageError("--out FILE is needed");
    if (app.file.empty() && fpgaA.file.empty() && fpgaB.file.empty() && font.file.empty())
        return usageError("no child given");

    std::vector<Child> children;
    std::string error;
    std::vector<uint8_t> data;
    if (!app.file.empty()) {
        if (!readFile(app.file, data, error)) return usageError(error);
        children.push_back({Application, app.version, data});
    }
    for (ChildSpec* spec : {&fpgaA, &fpgaB}) {
        if (spec->file.empty()) continue;
        const Version& v = spec->version;
        // FPGA versions are limited to 0-99 because "@sim" stores them as BCD bytes.
        if (v.year > 99 || v.month > 99 || v.date > 99 || v.fuc > 99)
            return usageError("an FPGA version keeps year, month, date and fuc below 100");
        if (spec->file == "@sim") {
            // Version 24.3.15.x.x.7 gives the register bytes {7, 0x15, 0x03, 0x24}: fuc, then
            // date, month and year in BCD.
            const uint8_t regs[4] = {v.fuc, bcd(v.date), bcd(v.month), bcd(v.year)};
            data = hal::sim::fpga_configuration::make(regs, 1u << 20);
        } else if (!readFile(spec->file, data, error)) {
            return usageError(error);
        }
        if (data.empty()) return usageError(spec->file + " is empty");
        // fpgaChild adds the 64-byte image header that the usage text describes.
        children.push_back({spec == &fpgaA ? FpgaA : FpgaB, v, fpgaChild(data, v)});
    }
    if (!font.file.empty()) {
        if (!readFile(font.file, data, error)) return usageError(error);
        if (fontEncoding >= 0 || fontSize >= 0) {
            if ((fontEncoding != 0 && fontEncoding != 1) || (fontSize != 32 && fontSize != 64))
                return usageError("--font-encoding 0|1 and --font-size 32|64 go together");
            // A glyph is 32×32 or 64×64 bits, that is 128 or 512 bytes. The count truncates: 1000
            // bytes of 32-dot glyphs give 7 glyphs.
            const uint32_t glyphBytes = fontSize == 32 ? 128 : 512;
            data =
                OsdFont::build(static_cast<uint8_t>(fontEncoding), static_cast<uint8_t>(fontSize),
                               static_cast<uint16_t>(data.size() / glyphBytes), data);
        } else if (data.size() < OsdFont::kHeaderSize ||
                   !OsdFont::placeOf(OsdFont::parse(data.data()).encoding,
                                     OsdFont::parse(data.data()).glyphSize)) {
            return usageError(font.file +
                              " has no font header; give --font-encoding and --font-size");
        }
        children.push_back({Font, font.version, data});
    }
    const std::vector<uint8_t> package = build(publish, children);
    // Runs the same check as --list, but over the bytes in memory; a read past the end fails
    // instead of being copied.
    auto reader = [&](uint64_t offset, uint32_t length, uint8_t* to) {
        if (offset + length > package.size()) return false;
        std::memcpy(to, package.data() + offset, length);
        return true;
    };
    const Checked c = check(package.size(), reader);
    if (!c.ok) return usageError("the box would refuse this package: " + c.problem);
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(package.data()),
               static_cast<std::streamsize>(package.size()));
    // The stream is closed before it is tested, so a failure while flushing also turns into an
    // error.
    file.close();
    if (!file) return usageError("cannot write " + out);
    std::printf("%s: %zu children, %zu bytes\n", out.c_str(), children.size(), package.size());
    return 0;
}

}  // namespace kelctl
