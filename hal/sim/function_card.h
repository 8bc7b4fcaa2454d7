#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hal::sim {

// A function card with a light sensor, chained behind the receiving cards of
// one output port. It answers frames addressed to a function card (address
// 0x4000-0x7FFF): a read of its RAM at 0x02000000 gives its 128-byte sensor
// block, whose byte 49 is 0xFF (a valid block) and byte 52 the brightness
// level 1-16 it asks for. The chain's search answer carries a non-zero port
// status while it is there, which is how the sending card finds it.
class FunctionCard {
public:
    static constexpr uint32_t kSensorAddress = 0x02000000;
    static constexpr size_t kBlockSize = 128;
    static constexpr size_t kValidAt = 49;
    static constexpr size_t kLevelAt = 52;

    explicit FunctionCard(int level) { setLevel(level); }
    // --- back door: what the sensor reads, 1-16 ---
    void setLevel(int level);
    int level() const { return level_.load(); }
    uint64_t reads() const { return reads_.load(); }
    // A card that stops answering (still counted on its port by the search).
    void setSilent(bool silent) { silent_ = silent; }

    static bool addressed(const uint8_t* frame);
    // The answer (whole frame with check byte) to one such frame; none for a
    // damaged frame.
    std::vector<uint8_t> receive(const uint8_t* frame, size_t length);

private:
    std::atomic<int> level_{8};
    std::atomic<uint64_t> reads_{0};
    std::atomic<bool> silent_{false};
};

}  // namespace hal::sim
