#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "hal/sim/chip_models.h"
#include "hal/sim/model_behaviour.h"

namespace hal::sim {

// An 8 MiB SPI NOR flash kept in a file (so its content survives restarts of
// the application). Obeys the opcodes the sending card uses: write enable
// (required before erase and program, cleared after), status with
// write-in-progress during erase and program, 4/32/64 KiB erase to 0xFF, page
// program that only clears bits and wraps within its 256-byte page, read,
// fast read and the 8-byte unique id. Commands sent while busy are ignored.
class SpiNorFlash : public SpiChipModel {
public:
    static constexpr uint32_t kSize = 0x800000;
    using Selected = std::function<bool()>;

    SpiNorFlash(std::string file, std::array<uint8_t, 8> uid, FlashBehaviour behaviour,
                Selected selected = nullptr);
    ~SpiNorFlash() override;
    void transfer(const uint8_t* tx, uint8_t* rx, size_t length) override;

    // --- back doors ---
    void peek(uint32_t address, uint8_t* out, size_t length);
    // Writes `data` at `address` as a programmer clamped on the chip would.
    void poke(uint32_t address, const std::vector<uint8_t>& data);
    // What a new chip (no file yet) holds from its start on, as programmed in
    // the factory; set before the chip is first used.
    void setFactoryImage(std::vector<uint8_t> image);
    void setBehaviour(const FlashBehaviour& b);
    struct Counters {
        uint64_t transfers = 0;
        uint64_t bytesMoved = 0;
        uint64_t statusReads = 0;
        uint64_t bytesProgrammed = 0;
    };
    Counters counters() const;
    void resetCounters();

private:
    bool ensureOpen();
    bool busy() const;
    std::string file_;
    std::array<uint8_t, 8> uid_;
    FlashBehaviour behaviour_;
    Selected selected_;
    std::vector<uint8_t> factoryImage_;
    mutable std::mutex mutex_;
    uint8_t* cells_ = nullptr;
    int fd_ = -1;
    bool writeEnabled_ = false;
    std::chrono::steady_clock::time_point busyUntil_{};
    Counters counters_;
};

}  // namespace hal::sim
