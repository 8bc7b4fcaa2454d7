// The framing code copies the runs between reserved bytes in bulk. These
// tests hold it to plain byte-by-byte versions of the same rules on random
// data where the reserved bytes are dense, at every alignment, and at both
// ends of the buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/utils.h"
#include "protocol/byte_scan.h"
#include "protocol/protocol_phy.h"
#include "transport/frame_cutter.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kReserved[] = {0xA5, 0xA6, 0x5A, 0x5B};

// ---- byte-by-byte references ----

struct Decoded {
    Bytes body;
    uint8_t complete = 0;
    bool operator==(const Decoded& o) const { return body == o.body && complete == o.complete; }
};

Decoded referenceDecode(const Bytes& in) {
    enum { Idle, Body, EscA6, Esc5B } state = Idle;
    Decoded d;
    for (uint8_t b : in) {
        if (b == 0xA5) {
            state = Body;
            d.body.clear();
            d.complete = 0;
        } else if (state == Idle) {
        } else if (b == 0x5A) {
            d.complete = 1;
            break;
        } else if (b == 0xA6) {
            state = EscA6;
        } else if (b == 0x5B) {
            state = Esc5B;
        } else {
            uint8_t out = b;
            if (b == 0x01 && state == EscA6) out = 0xA6;
            if (b == 0x01 && state == Esc5B) out = 0x5B;
            if (b == 0x02 && state == EscA6) out = 0xA5;
            if (b == 0x02 && state == Esc5B) out = 0x5A;
            d.body.push_back(out);
            state = Body;
        }
    }
    return d;
}

Bytes referenceEncode(const Bytes& body) {
    Bytes wire = {0xA5, 0xA5, 0xA5};
    for (uint8_t b : body) {
        if (b == 0xA5 || b == 0xA6) {
            wire.push_back(0xA6);
            wire.push_back(b == 0xA5 ? 0x02 : 0x01);
        } else if (b == 0x5A || b == 0x5B) {
            wire.push_back(0x5B);
            wire.push_back(b == 0x5A ? 0x02 : 0x01);
        } else {
            wire.push_back(b);
        }
    }
    wire.push_back(0x5A);
    return wire;
}

std::vector<Bytes> referenceCut(const Bytes& stream) {
    std::vector<Bytes> frames;
    Bytes frame;
    bool collecting = false;
    for (uint8_t b : stream) {
        if (b == 0xA5) {
            frame = {b};
            collecting = true;
        } else if (collecting) {
            frame.push_back(b);
            if (b == 0x5A) {
                frames.push_back(frame);
                collecting = false;
            }
        }
    }
    return frames;
}

// ---- the data ----

struct Mix {
    const char* what;
    Bytes often;     // bytes drawn with the given share
    int oftenShare;  // out of 16; the rest are any byte
};

const Mix kMixes[] = {
    {"only reserved bytes", {0xA5, 0xA6, 0x5A, 0x5B}, 16},
    {"reserved bytes and their escape codes", {0xA5, 0xA6, 0x5A, 0x5B, 0x01, 0x02}, 16},
    {"one in four reserved", {0xA5, 0xA6, 0x5A, 0x5B}, 4},
    {"escapes without a start or end", {0xA6, 0x5B, 0x01, 0x02}, 8},
    {"random bytes", {}, 0},
};

// Lengths around the 16-byte steps of the scan, and a block as large as a file transfer's.
const size_t kLengths[] = {0, 1, 2, 7, 8, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 100, 1000, 65600};

Bytes draw(std::mt19937& rng, const Mix& mix, size_t n) {
    Bytes b(n);
    for (uint8_t& x : b) {
        const bool often = !mix.often.empty() && static_cast<int>(rng() % 16) < mix.oftenShare;
        x = often ? mix.often[rng() % mix.often.size()] : static_cast<uint8_t>(rng());
    }
    return b;
}

// Each input of a mix and length, once as drawn and once with every reserved
// byte placed at its first and last position.
template <typename Check>
void forEachInput(Check check) {
    std::mt19937 rng(11);
    for (const Mix& mix : kMixes)
        for (size_t n : kLengths)
            for (int variant = 0; variant < 5; ++variant) {
                Bytes b = draw(rng, mix, n);
                if (variant > 0 && n > 0) b.front() = b.back() = kReserved[variant - 1];
                check(b, std::string(mix.what) + ", " + std::to_string(n) + " bytes, variant " +
                             std::to_string(variant));
            }
}

TEST(BulkScan, FindsTheFirstMarkFromEveryStart) {
    forEachInput([](const Bytes& b, const std::string& what) {
        // A copy at an odd address: the scan loads unaligned.
        Bytes padded(b.size() + 1);
        std::copy(b.begin(), b.end(), padded.begin() + 1);
        const uint8_t* data = padded.data() + 1;
        for (size_t from = 0; from <= std::min<size_t>(b.size(), 40); ++from) {
            const uint8_t* end = data + b.size();
            const uint8_t* expected = std::find_if(data + from, end, [](uint8_t x) {
                return std::find(std::begin(kReserved), std::end(kReserved), x) !=
                       std::end(kReserved);
            });
            ASSERT_EQ(ByteScan::findAny(data + from, end, kReserved), expected)
                << what << ", from " << from;
        }
    });
}

TEST(BulkScan, EncoderDecoderAndCheckByteMatchTheByteByByteRules) {
    forEachInput([](const Bytes& b, const std::string& what) {
        protocol_phy phy;
        Bytes wire(2 * b.size() + 4);
        wire.resize(phy.data_re_transf_meaning(wire.data(), b.data(), b.size()));
        ASSERT_EQ(wire, referenceEncode(b)) << what;

        // The input read as wire bytes, garbage and all, and as a real frame.
        for (const Bytes& in : {b, wire}) {
            Decoded d;
            d.body.resize(in.size());
            d.body.resize(phy.data_transf_meaning(in.data(), d.body.data(), in.size(), d.complete));
            ASSERT_EQ(d, referenceDecode(in)) << what;
        }

        uint8_t x = 0;
        for (uint8_t v : b) x ^= v;
        ASSERT_EQ(Utils::BCC(b.data(), b.size()), x) << what;
    });
}

TEST(BulkScan, CutterMatchesTheByteByByteRulesWhateverTheSegmentation) {
    std::mt19937 rng(5);
    forEachInput([&rng](const Bytes& b, const std::string& what) {
        FrameCutter cutter;
        std::vector<Bytes> frames;
        for (size_t at = 0; at < b.size();) {
            const size_t n = std::min<size_t>(b.size() - at, 1 + rng() % 48);
            for (size_t used = 0; used < n;) {
                Bytes frame;
                bool complete = false;
                used += cutter.feed(b.data() + at + used, n - used, frame, complete);
                if (complete) frames.push_back(frame);
            }
            at += n;
        }
        ASSERT_EQ(frames, referenceCut(b)) << what;
    });
}

}  // namespace
