/*
 * Checks that FrameCutter cuts a byte stream into the same frames however the stream is split into
 * feeds. It also checks that bytes outside a frame are skipped, that a new start byte restarts an
 * open frame, and that what the cutter holds stays within its limit. Each case builds a stream
 * from fixed frames, runs it through the cut helper and compares the frames that come out with the
 * expected cuts.
 */
#include "transport/frame_cutter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Bytes = std::vector<uint8_t>;

// Feeds `stream` in segments of the given sizes (the last one repeats) and
// returns every frame cut.
std::vector<Bytes> cut(FrameCutter& cutter, const Bytes& stream, std::vector<size_t> segments) {
    std::vector<Bytes> frames;
    size_t at = 0, k = 0;
    while (at < stream.size()) {
        // The size comes from segments[k], held at the last entry once k passes the end, then cut
        // to the bytes left, so segments must hold at least one size; e.g. {2, 9, 3} over the 15
        // bytes of kFrameA and kFrameB gives 2, 9, 3 and a final 1.
        size_t n = std::min(segments[std::min(k++, segments.size() - 1)], stream.size() - at);
        size_t used = 0;
        // feed reports how many bytes it took, so it is called again on the rest until the whole
        // segment is used; this lets one segment holding two frames yield both.
        while (used < n) {
            Bytes frame;
            bool complete = false;
            used += cutter.feed(stream.data() + at + used, n - used, frame, complete);
            if (complete) frames.push_back(frame);
        }
        at += n;
    }
    return frames;
}

const Bytes kFrameA = {0xA5, 0xA5, 0xA5, 0x11, 0x22, 0xA6, 0x01, 0x5A};
const Bytes kFrameB = {0xA5, 0xA5, 0xA5, 0x33, 0x5B, 0x02, 0x5A};
const Bytes kCutA = {0xA5, 0x11, 0x22, 0xA6, 0x01, 0x5A};  // one start byte kept
const Bytes kCutB = {0xA5, 0x33, 0x5B, 0x02, 0x5A};

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct CutCase {
    const char* what;
    Bytes stream;
    std::vector<size_t> segments;
    std::vector<Bytes> frames;
};

TEST(FrameCutter, FramesComeOutWhateverTheSegmentation) {
    const CutCase cases[] = {
        {"one frame, one segment", kFrameA, {100}, {kCutA}},
        {"one-byte segments", join({kFrameA, kFrameB}), {1}, {kCutA, kCutB}},
        {"two frames in one segment", join({kFrameA, kFrameB}), {100}, {kCutA, kCutB}},
        {"split inside the start bytes", join({kFrameA, kFrameB}), {2, 9, 3}, {kCutA, kCutB}},
        {"garbage before and between",
         join({{0x01, 0x5A, 0x02}, kFrameA, {0x5A, 0x07}, kFrameB}),
         {5},
         {kCutA, kCutB}},
        {"a start byte restarts an open frame", join({{0xA5, 0x99, 0x98}, kFrameB}), {4}, {kCutB}},
        {"no end byte yet", {0xA5, 0x11, 0x22}, {1}, {}},
    };
    // A fresh cutter for each case, so no half frame carries over from the case before.
    for (const auto& c : cases) {
        FrameCutter cutter;
        EXPECT_EQ(cut(cutter, c.stream, c.segments), c.frames) << c.what;
    }
}

TEST(FrameCutter, EndlessFrameStaysBoundedAndCuttingResumesAtTheNextStart) {
    const size_t limit = 1000;
    FrameCutter cutter(limit);
    Bytes noise(64 * 1024);
    // The bytes run 0x60 to 0x6F, never 0xA5 or 0x5A, so the frame opened by noise[0] never
    // closes.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(0x60 + i % 16);
    noise[0] = 0xA5;
    size_t mostHeld = 0;
    for (int round = 0; round < 50; ++round) {  // 3 MiB without an end byte
        Bytes frame;
        bool complete = false;
        // Every byte counts as used, even once the open frame has passed the limit.
        EXPECT_EQ(cutter.feed(noise.data(), noise.size(), frame, complete), noise.size());
        EXPECT_FALSE(complete);
        mostHeld = std::max(mostHeld, cutter.held());
    }
    EXPECT_LE(mostHeld, limit);
    EXPECT_GT(cutter.overflows(), 0u);
    // After overflowing, the cutter still cuts a whole frame that follows from its start byte.
    EXPECT_EQ(cut(cutter, kFrameA, {100}), std::vector<Bytes>{kCutA});
}

TEST(FrameCutter, FrameOfExactlyTheLimitIsKept) {
    Bytes frame(10, 0x11);
    frame.front() = 0xA5;
    frame.back() = 0x5A;
    // The 10-byte frame counts its start and end bytes: it comes out whole under a limit of 10 and
    // is dropped under 9, fed 3, 3, 3, 1.
    FrameCutter exact(frame.size()), tooSmall(frame.size() - 1);
    EXPECT_EQ(cut(exact, frame, {3}).size(), 1u);
    EXPECT_TRUE(cut(tooSmall, frame, {3}).empty());
}

}  // namespace
