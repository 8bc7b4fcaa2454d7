/*
 * Decodes, checks and builds the package layout described in upgrade_package.h. check reads only
 * through the caller's Reader: first the header, then the entry table, then each child's own
 * header, stopping at the first problem and returning the entries and FPGA headers in table order.
 * build places the header, the entry table and the children back to back, and fpgaChild wraps a
 * configuration in the 64-byte image header that checkChild reads through parseFpgaHeader.
 */
#include "common/upgrade_package.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/osd_font.h"

namespace UpgradePackage {
namespace {

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
// The put helpers write exactly what le16 and le32 read back.
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The index counts from zero but is shown from one: index 0 of type 7 reads "child 1 (FPGA A)".
std::string entryName(size_t index, uint8_t type) {
    return "child " + std::to_string(index + 1) + " (" + childName(type) + ")";
}

// Checks one known child; an empty answer means it may be written.
std::string checkChild(size_t index, const Entry& e, uint64_t packageSize, const Reader& read,
                       const Limits& limits, FpgaHeader& fpga) {
    const std::string name = entryName(index, e.type);
    if (e.length == 0) return name + " is empty";
    // The sum is taken in 64 bits so it cannot wrap: offset 0xFFFFFFF0 plus length 0x20 would come
    // to 0x10 in 32 bits.
    if (static_cast<uint64_t>(e.offset) + e.length > packageSize)
        return name + " passes the end of the package (offset " + std::to_string(e.offset) +
               ", length " + std::to_string(e.length) + ", package " + std::to_string(packageSize) +
               " bytes)";
    switch (e.type) {
        case Application:
            // An application child is checked for size only; its contents are not read.
            if (e.length > limits.bufferSize)
                return name + " is larger than the work buffer (" + std::to_string(e.length) +
                       " bytes)";
            return std::string();
        case FpgaA:
        case FpgaB: {
            if (e.length < kFpgaHeaderSize) return name + " is shorter than its image header";
            uint8_t header[kFpgaHeaderSize];
            if (!read(e.offset, kFpgaHeaderSize, header)) return name + " cannot be read";
            // The `fpga` out-parameter is filled only for FPGA types; for any other type the
            // caller's default, all zero, stays.
            fpga = parseFpgaHeader(header);
            const uint32_t l = fpga.configurationLength;
            if (l == 0) return name + " holds no configuration";
            // The configuration must fit after the 64-byte header inside the child, and extra
            // bytes are allowed: a child of 100 bytes whose header gives 40 needs 104 and is
            // refused.
            if (static_cast<uint64_t>(l) + kFpgaHeaderSize > e.length)
                return name + ": its image header gives " + std::to_string(l) +
                       " bytes, the child holds " + std::to_string(e.length - kFpgaHeaderSize);
            if (l > limits.fpgaFlashSize)
                return name + " does not fit the FPGA's flash (" + std::to_string(l) + " bytes)";
            return std::string();
        }
        case Font: {
            if (e.length < OsdFont::kHeaderSize) return name + " is shorter than its font header";
            // The size is checked against the work buffer before anything of the font is read.
            if (e.length > limits.bufferSize)
                return name + " is larger than the work buffer (" + std::to_string(e.length) +
                       " bytes)";
            uint8_t header[OsdFont::kHeaderSize];
            if (!read(e.offset, OsdFont::kHeaderSize, header)) return name + " cannot be read";
            const OsdFont::Header h = OsdFont::parse(header);
            const OsdFont::Place* place = OsdFont::placeOf(h.encoding, h.glyphSize);
            // A font without a place is skipped when it comes to be written.
            if (place && e.length > place->room)
                return name + " would overwrite the next font (" + std::to_string(e.length) +
                       " bytes, room for " + std::to_string(place->room) + ")";
            return std::string();
        }
        default:
            // A child of unknown type passes unread and is only listed.
            return std::string();
    }
}

}  // namespace

const char* childName(uint8_t type) {
    switch (type) {
        case Application:
            return "application";
        case FpgaA:
            return "FPGA A";
        case FpgaB:
            return "FPGA B";
        case Font:
            return "font";
        default:
            return "unknown";
    }
}

// This covers the same four types that childName names; every other value is skipped.
bool installs(uint8_t type) {
    return type == Application || type == FpgaA || type == FpgaB || type == Font;
}

bool Version::operator==(const Version& o) const {
    return year == o.year && month == o.month && date == o.date && hard == o.hard &&
           soft == o.soft && fuc == o.fuc;
}

std::string Version::text() const {
    char buf[48];
    // Six values of at most three digits plus five separators fit in 48 bytes; for example
    // {24,12,13,0,0,5} gives "24.12.13 0.0.5".
    std::snprintf(buf, sizeof buf, "%u.%u.%u %u.%u.%u", year, month, date, hard, soft, fuc);
    return buf;
}

Header parseHeader(const uint8_t* b) {
    Header h;
    h.fileType = b[0];
    h.fileVersion = b[1];
    h.publishType = b[2];
    // Header bytes 3..17 and 20..46 are not decoded.
    h.controllerType = le16(b + 18);
    h.childCount = le16(b + 47);
    return h;
}

Entry parseEntry(const uint8_t* b) {
    Entry e;
    e.type = b[0];
    e.length = le32(b + 1);
    e.offset = le32(b + 5);
    e.version = {b[9], b[10], b[11], b[12], b[13], b[14]};
    e.flashAddress = le32(b + 15);
    e.sectorCount = le16(b + 19);
    return e;
}

FpgaHeader parseFpgaHeader(const uint8_t* b) {
    FpgaHeader h;
    h.kind = b[16];
    h.formatVersion = b[17];
    h.controllerClass = b[20];
    // The version is kept as the four raw bytes; fpgaChild stores year, month and date there in
    // BCD.
    std::memcpy(h.version, b + 23, 4);
    h.configurationLength = le32(b + 31);
    return h;
}

Checked check(uint64_t packageSize, const Reader& read, const Limits& limits) {
    Checked c;
    uint8_t header[kHeaderSize];
    // The short-circuit means read is never called on a package smaller than its header.
    if (packageSize < kHeaderSize || !read(0, kHeaderSize, header)) {
        c.problem = "the package is shorter than its header";
        return c;
    }
    c.header = parseHeader(header);
    // The count is refused before any entry is read, so a huge count costs no reads.
    if (c.header.childCount > kMaxEntries) {
        c.problem = "it lists " + std::to_string(c.header.childCount) +
                    " entries, more entries than a package holds (" + std::to_string(kMaxEntries) +
                    ")";
        return c;
    }
    // At the limit of 32 entries the table ends at 49 + 32 × 21 = 721 bytes.
    const uint64_t tableEnd = kHeaderSize + static_cast<uint64_t>(c.header.childCount) * kEntrySize;
    if (tableEnd > packageSize) {
        c.problem = "the package is cut short: its " + std::to_string(c.header.childCount) +
                    " child entries pass its end";
        return c;
    }
    for (size_t i = 0; i < c.header.childCount; ++i) {
        uint8_t raw[kEntrySize];
        if (!read(kHeaderSize + i * kEntrySize, kEntrySize, raw)) {
            // The entry's type is not known yet, so the message names it "unknown", as in "child 3
            // (unknown) cannot be read".
            c.problem = entryName(i, 0) + " cannot be read";
            return c;
        }
        Entry e = parseEntry(raw);
        FpgaHeader fpga;
        std::string problem = checkChild(i, e, packageSize, read, limits, fpga);
        if (!problem.empty()) {
            c.problem = problem;
            return c;
        }
        c.entries.push_back(e);
        // fpgaHeaders grows in step with entries, so index i of each belongs to the same child.
        c.fpgaHeaders.push_back(fpga);
    }
    // A child count of 0 reaches here with no entries and is refused, just like a table holding
    // only unknown types.
    if (std::none_of(c.entries.begin(), c.entries.end(),
                     [](const Entry& e) { return installs(e.type); })) {
        c.problem = "it holds nothing this box installs";
        return c;
    }
    // ok is set only here, and only when problem is still empty.
    c.ok = true;
    return c;
}

std::vector<uint8_t> build(uint8_t publishType, const std::vector<Child>& children,
                           uint16_t controllerType) {
    // With one child the table ends at 49 + 21 = 70, so that child's offset is 70.
    const size_t table = kHeaderSize + kEntrySize * children.size();
    size_t total = table;
    for (const Child& child : children) total += child.data.size();
    std::vector<uint8_t> out(total, 0);
    size_t at = table;
    out[0] = 1;
    out[1] = 1;
    out[2] = publishType;
    put16(&out[18], controllerType);
    put16(&out[47], static_cast<uint16_t>(children.size()));
    for (size_t i = 0; i < children.size(); ++i) {
        const Child& child = children[i];
        uint8_t* e = &out[kHeaderSize + kEntrySize * i];
        e[0] = child.type;
        put32(e + 1, static_cast<uint32_t>(child.data.size()));
        // Each offset is the running end of the children before it, so the children sit back to
        // back in table order; entry bytes 15..20 (flash address, sector count) stay zero.
        put32(e + 5, static_cast<uint32_t>(at));
        const Version& v = child.version;
        const uint8_t version[6] = {v.year, v.month, v.date, v.hard, v.soft, v.fuc};
        std::memcpy(e + 9, version, sizeof version);
        std::copy(child.data.begin(), child.data.end(), out.begin() + static_cast<long>(at));
        at += child.data.size();
    }
    return out;
}

std::vector<uint8_t> fpgaChild(const std::vector<uint8_t>& configuration, const Version& v) {
    std::vector<uint8_t> out(kFpgaHeaderSize + configuration.size(), 0);
    out[16] = 1;  // FCG
    out[17] = 1;
    out[18] = 0;
    out[20] = 0;  // sending card
    // The FPGA keeps its version in BCD (year, month, date) and binary (fuc).
    auto bcd = [](uint8_t n) { return static_cast<uint8_t>((n / 10) << 4 | n % 10); };
    out[23] = bcd(v.year);
    out[24] = bcd(v.month);
    out[25] = bcd(v.date);
    out[26] = v.fuc;
    // The configuration length is exactly the child's size minus 64, so checkChild's fit test
    // always passes on a child built here.
    put32(&out[31], static_cast<uint32_t>(configuration.size()));
    std::copy(configuration.begin(), configuration.end(), out.begin() + kFpgaHeaderSize);
    return out;
}

}  // namespace UpgradePackage
