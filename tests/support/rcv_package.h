/*
 * build first computes every section's size, so all offsets are known before writing. It then
 * fills one buffer in this order: a header with the entry count in byte 3, 12-byte directory
 * entries (type, length, offset), optional 0xEE junk, the screen file, the XY file, the optional
 * smart file, and finally all operation payloads in the order they were met. putOp stores each
 * payload's absolute offset as payloadAt plus the payload bytes queued so far.
 */
#pragma once
// Builds receiving-card configuration packages the way the PC tool lays them
// out: header and directory, screen file (10), XY file (11), optionally a
// smart-debugging file (12), then the operations' payloads.
#include <cstdint>
#include <vector>

namespace rcvpkg {

struct Op {
    uint8_t type = 1;    // 1 write, 2 save, 3 activate, 5 reconfigure, 6 pause, 7 search, 16 user
    uint8_t target = 1;  // 1 RAM, 2 register, 3 flash
    uint32_t address = 0;
    uint32_t waitMs = 0;
    std::vector<uint8_t> payload;
};
// The card's operations are written in the order they appear here.
struct Card {
    uint16_t id = 0;
    std::vector<Op> ops;
};
struct Port {
    uint16_t port = 0;
    std::vector<Card> cards;
};
struct Screen {
    uint32_t configId = 1;
    std::vector<Port> ports;
};
struct Options {
    std::vector<Op> smartOps;           // a type-12 file when not empty
    bool smartFile = false;             // a type-12 file even without operations
    bool duplicateScreenEntry = false;  // an earlier type-10 entry pointing at junk
};

// Both helpers write little-endian.
inline void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Card memory written by a RAM operation, for comparisons.
inline std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> p(n);
    // For example, seed 0 and i 300 give 0 + 2100 + 1 = 2101, stored as 53.
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return p;
}

inline std::vector<uint8_t> build(const std::vector<Screen>& screens, const Options& o = {}) {
    const bool smart = o.smartFile || !o.smartOps.empty();
    // With no options there are 2 entries (screen and XY), so head is 4 + 24 = 28.
    const uint32_t entries = 2 + (smart ? 1 : 0) + (o.duplicateScreenEntry ? 1 : 0);
    const uint32_t head = 4 + 12 * entries;
    const uint32_t screenSize = 32 + 52 * static_cast<uint32_t>(screens.size());
    std::vector<uint32_t> partSize;
    uint32_t xySize = 16;
    for (const Screen& s : screens) {
        // A screen's part is 4 bytes plus 12 per port, plus 4 per card and 18 per operation. One
        // port holding one configuredCard gives 4 + 12 + 4 + 54 = 74, so xySize is 90.
        uint32_t part = 4 + 12 * static_cast<uint32_t>(s.ports.size());
        for (const Port& p : s.ports)
            for (const Card& c : p.cards) part += 4 + 18 * static_cast<uint32_t>(c.ops.size());
        partSize.push_back(part);
        xySize += part;
    }
    // The smart file has a 20-byte header with the operation count at byte 16, followed by 18-byte
    // operation records.
    const uint32_t smartSize = smart ? 20 + 18 * static_cast<uint32_t>(o.smartOps.size()) : 0;
    const uint32_t junkSize = o.duplicateScreenEntry ? 32 : 0;
    const uint32_t screenAt = head + junkSize;
    const uint32_t xyAt = screenAt + screenSize;
    const uint32_t smartAt = xyAt + xySize;
    const uint32_t payloadAt = smartAt + smartSize;
    std::vector<uint8_t> b(payloadAt, 0);
    std::vector<uint8_t> payloads;
    // An operation record is four 32-bit fields (payload offset, payload length, address, wait)
    // followed by the type byte and the target byte.
    auto putOp = [&](size_t at, const Op& op) {
        put32(b, at, payloadAt + static_cast<uint32_t>(payloads.size()));
        put32(b, at + 4, static_cast<uint32_t>(op.payload.size()));
        put32(b, at + 8, op.address);
        put32(b, at + 12, op.waitMs);
        b[at + 16] = op.type;
        b[at + 17] = op.target;
        payloads.insert(payloads.end(), op.payload.begin(), op.payload.end());
    };

    b[3] = static_cast<uint8_t>(entries);
    size_t e = 4;
    auto entry = [&](uint16_t type, uint32_t length, uint32_t offset) {
        put16(b, e, type);
        put32(b, e + 4, length);
        put32(b, e + 8, offset);
        e += 12;
    };
    // The junk entry is listed first, so a reader that takes the first type-10 entry gets the 32
    // bytes of 0xEE instead of the real screen file.
    if (o.duplicateScreenEntry) {
        entry(10, 32, head);
        for (uint32_t i = 0; i < junkSize; ++i) b[head + i] = 0xEE;
    }
    entry(10, screenSize, screenAt);
    entry(11, xySize, xyAt);
    if (smart) entry(12, smartSize, smartAt);

    b[screenAt + 2] = 10;
    b[screenAt + 20] = static_cast<uint8_t>(screens.size());
    // partOffset counts from the start of the XY file, past its 16-byte header, while part is an
    // absolute position in the buffer.
    uint32_t partOffset = 16;
    size_t part = xyAt + 16;
    for (size_t s = 0; s < screens.size(); ++s) {
        const size_t rec = screenAt + 32 + 52 * s;
        put32(b, rec, screens[s].configId);
        uint32_t use = 0;
        // Ports become a bit mask, so ports 0 and 3 give 0x9.
        for (const Port& p : screens[s].ports) use |= 1u << p.port;
        put32(b, rec + 4, use);
        put32(b, rec + 44, partOffset);
        put32(b, rec + 48, partSize[s]);
        put16(b, part, static_cast<uint32_t>(screens[s].ports.size()));
        uint32_t blocks = 4 + 12 * static_cast<uint32_t>(screens[s].ports.size());
        for (size_t k = 0; k < screens[s].ports.size(); ++k) {
            const Port& p = screens[s].ports[k];
            const size_t pr = part + 4 + 12 * k;
            put16(b, pr, p.port);
            put16(b, pr + 2, static_cast<uint32_t>(p.cards.size()));
            // Each port record holds its card count, the offset of its card blocks from the part
            // start, and their length. blocks grows by each port's length, so the ports' card
            // blocks follow one another.
            put32(b, pr + 4, blocks);
            uint32_t len = 0;
            for (const Card& c : p.cards) {
                const size_t at = part + blocks + len;
                put16(b, at, c.id);
                put16(b, at + 2, static_cast<uint32_t>(c.ops.size()));
                for (size_t j = 0; j < c.ops.size(); ++j) putOp(at + 4 + 18 * j, c.ops[j]);
                len += 4 + 18 * static_cast<uint32_t>(c.ops.size());
            }
            put32(b, pr + 8, len);
            blocks += len;
        }
        part += partSize[s];
        partOffset += partSize[s];
    }
    if (smart) {
        put32(b, smartAt + 16, static_cast<uint32_t>(o.smartOps.size()));
        for (size_t j = 0; j < o.smartOps.size(); ++j) putOp(smartAt + 20 + 18 * j, o.smartOps[j]);
    }
    // The payloads are appended last, at payloadAt, which matches the offsets putOp already wrote.
    b.insert(b.end(), payloads.begin(), payloads.end());
    return b;
}

// The operations that configure one card: its parameters in RAM, its
// configuration identity (register 0x20 of page 1), saved to its flash.
inline Card configuredCard(uint16_t id, uint32_t address, size_t bytes, uint8_t seed) {
    Card c;
    c.id = id;
    // Each of the three operations waits 20 ms, and the RAM write carries pattern(bytes, seed) so
    // a test can compare the card memory with it.
    c.ops.push_back({1, 1, address, 20, pattern(bytes, seed)});
    c.ops.push_back({1, 2, 0, 20, {0x20, 0xFF, 0x01, static_cast<uint8_t>(id)}});
    c.ops.push_back({2, 1, 0, 20, {}});
    return c;
}

}  // namespace rcvpkg
