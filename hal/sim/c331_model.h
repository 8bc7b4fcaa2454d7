#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "hal/sim/chip_models.h"

namespace hal::sim {

// The C331 scaler on its SPI chip select: two-byte frames (bit 7 of the first
// byte = write, low 7 bits = byte address; address 0 selects the bank), a
// banked register file, the identity register, and the serial flash behind
// the chip's flash interface (bank 4), kept in a file so it survives restarts.
//
// Back doors: the register file, a log of register writes, frame counters, and
// a switch that keeps the flash's busy bits set (a dead flash).
class C331Model : public SpiChipModel {
public:
    struct Write {
        uint8_t bank;
        uint8_t address;
        uint8_t value;
        bool operator==(const Write& o) const {
            return bank == o.bank && address == o.address && value == o.value;
        }
    };

    // The whole register file at one instant, with the chip's frame clock: a
    // picture of the output is decoded from this alone.
    struct Snapshot {
        uint8_t regs[256][128] = {};
        // Milliseconds since the chip started, and for each input channel the
        // moment its freeze was set (-1: live).
        int64_t nowMs = 0;
        std::array<int64_t, 8> frozenAtMs{};
        uint32_t value(uint32_t code, int bankOffset = 0) const;
    };

    // What arrives on one input port of the chip, as its measurement unit sees it.
    struct PortSignal {
        bool present = false;
        int hTotal = 0, hAct = 0, vTotal = 0, vAct = 0;
        uint32_t periodCycles = 0;  // frame period in reference-clock cycles
        bool hPositive = true, vPositive = true;
    };
    using SignalSource = std::function<PortSignal(int port)>;

    // `flashPath` empty: the flash is held in memory.
    explicit C331Model(std::string flashPath, uint32_t flashSize = 32u << 20);
    ~C331Model() override;

    void transfer(const uint8_t* tx, uint8_t* rx, size_t length) override;

    // --- back doors ---
    uint8_t reg(int bank, int address) const;
    // Little-endian value of `width` bytes from `address` upward.
    uint32_t value(uint32_t code, int bankOffset = 0) const;
    void setReg(int bank, int address, uint8_t value);
    Snapshot snapshot() const;
    std::vector<Write> log() const;
    void clearLog();
    // Frames seen since the last clear: all, and register writes (bank selects
    // not counted).
    uint64_t frames() const;
    uint64_t registerWrites() const;
    void clearCounters();
    void setFlashStuck(bool stuck);
    // Wires the chip's input ports to what drives them (the board does this);
    // the measurement registers follow it each time the app latches them.
    void connectInputs(SignalSource source);
    // After every register apply (a write of 1 to the update-hold register)
    // the whole register file (256 banks × 128 bytes, bank-major) is written
    // to `path`, replaced atomically, so tools outside the process see what
    // the chip holds. Empty: no dump.
    void setRegisterDump(std::string path);
    std::vector<uint8_t> flashRead(uint32_t address, uint32_t length) const;
    uint32_t flashSize() const { return flashSize_; }

private:
    void onWrite(uint8_t address, uint8_t value);
    void noteFreeze(uint8_t address, uint8_t value);

    void latchMeasurements();
    SignalSource inputs_;
    void dumpRegisters();
    std::string dumpPath_;
    uint8_t onRead(uint8_t address);
    void flashProgram(uint32_t address, const std::vector<uint8_t>& bytes);
    void flashErase(uint32_t address, uint32_t length);
    uint8_t flashByte(uint32_t address) const;
    uint32_t latchedAddress() const;

    mutable std::mutex mutex_;
    uint8_t regs_[256][128] = {};
    uint8_t bank_ = 0;
    static constexpr size_t kLogLimit = 1u << 20;
    std::vector<Write> log_;
    uint64_t frames_ = 0;
    uint64_t writes_ = 0;
    bool stuck_ = false;
    // Frame clock: a frozen input channel keeps the frame of this moment.
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::array<int64_t, 8> frozenAtMs_;
    int64_t elapsedMs() const;
    // Flash engine.
    std::string flashPath_;
    uint32_t flashSize_;
    int fd_ = -1;
    std::vector<uint8_t> memory_;  // used when there is no file; stored inverted
    uint32_t programAddress_ = 0;
    std::vector<uint8_t> pageBuffer_;
    uint32_t readPointer_ = 0;
};

}  // namespace hal::sim
