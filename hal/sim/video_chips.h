#pragma once
// The video side of the simulated board: the I2C switch in front of the four
// input slots, the expander, each slot's EDID memory and receiver, the
// transmitters, and the live state of the sources plugged into the inputs.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hal/sim/board_config.h"
#include "hal/sim/c331_model.h"
#include "hal/sim/chip_models.h"
#include "hal/sim/folder_events.h"

namespace hal::sim {

class SimBoard;

// What is plugged into each input port right now. Receiver models read it on
// every poll, so a change is seen by the application at its next pass.
class SimInputs {
public:
    explicit SimInputs(const std::vector<InputConfig>& initial);
    // The source on `port`; a port never declared has no signal.
    InputConfig get(int port) const;
    // Replaces the ports listed; the others keep their source.
    void apply(const std::vector<InputConfig>& changes);
    // Counts every change, so models can tell that something moved.
    uint64_t generation() const { return generation_.load(); }

private:
    mutable std::mutex mutex_;
    std::map<int, InputConfig> ports_;
    std::atomic<uint64_t> generation_{0};
};

// Video timing a source sends for a declared resolution.
struct SourceTiming {
    int hAct = 0, hFront = 0, hSync = 0, hBack = 0;
    int vAct = 0, vFront = 0, vSync = 0, vBack = 0;
    int refresh = 0;
    bool interlaced = false;
    int hTotal() const { return hAct + hFront + hSync + hBack; }
    int vTotal() const { return vAct + vFront + vSync + vBack; }
    uint32_t clockKHz() const {
        return static_cast<uint32_t>(uint64_t(hTotal()) * vTotal() * refresh / 1000);
    }
};
SourceTiming timingFor(const InputConfig& in);

// I2C switch: one control byte whose bits connect the downstream channels
// (bit 1 slot 0, bit 2 slot 1, bit 3 slot 2, bit 5 slot 3).
class I2cSwitchModel : public I2cChipModel {
public:
    bool write(const uint8_t* data, size_t length) override;
    bool read(uint8_t* data, size_t length) override;
    uint8_t control() const { return control_.load(); }
    // The slot whose channel alone is connected, or -1.
    int selectedSlot() const;

private:
    std::atomic<uint8_t> control_{0};
};

// Output expander: one byte of output lines. Bits 1, 2, 3, 5 release the
// write protection of the EDID memory of slot 0, 1, 2, 3.
class ExpanderModel : public I2cChipModel {
public:
    bool write(const uint8_t* data, size_t length) override;
    bool read(uint8_t* data, size_t length) override;
    uint8_t value() const { return value_.load(); }
    std::vector<uint8_t> history() const;

private:
    std::atomic<uint8_t> value_{0};
    mutable std::mutex mutex_;
    std::vector<uint8_t> history_;
};

// 256-byte EDID memory: a written byte sets the address, further bytes are
// stored in the same 8-byte page (wrapping inside it); reads run on from the
// address. Writes are refused while the slot's protection is on. Kept in a
// file when given one, so it survives a restart like the real part.
class EdidEepromModel : public I2cChipModel {
public:
    EdidEepromModel(std::string file, std::function<bool()> writable);
    bool write(const uint8_t* data, size_t length) override;
    bool read(uint8_t* data, size_t length) override;
    std::array<uint8_t, 256> contents() const;
    void setContents(const std::array<uint8_t, 256>& bytes);
    void poke(int offset, uint8_t value);
    int readCount() const { return reads_.load(); }
    int pageWrites() const { return pageWrites_.load(); }

private:
    void save();
    std::string file_;
    std::function<bool()> writable_;
    mutable std::mutex mutex_;
    std::array<uint8_t, 256> bytes_;
    uint8_t address_ = 0;
    std::atomic<int> reads_{0};
    std::atomic<int> pageWrites_{0};
};

// A chip with byte registers in banks: the first byte written is the register
// index, further bytes are stored from there; register 0x0F selects the bank.
class BankedRegisterChip : public I2cChipModel {
public:
    bool write(const uint8_t* data, size_t length) override;
    bool read(uint8_t* data, size_t length) override;
    uint8_t reg(int bank, uint8_t index) const;
    void setReg(int bank, uint8_t index, uint8_t value);

protected:
    static constexpr uint8_t kBankSelect = 0x0F;
    // Called under the lock before a read of `index`; a write of `value` to
    // `index` is stored by afterWrite (registers with side effects override it).
    virtual void beforeRead(int /*bank*/, uint8_t /*index*/) {}
    virtual void afterWrite(int bank, uint8_t index, uint8_t value) { at(bank, index) = value; }
    uint8_t& at(int bank, uint8_t index) { return regs_[bank & 3][index]; }
    int bank() const { return regs_[0][kBankSelect] & 3; }
    mutable std::mutex mutex_;

private:
    uint8_t index_ = 0;
    uint8_t regs_[4][256] = {};
};

// Parallel-output HDMI receiver of slots 0..2.
class It6602Model : public BankedRegisterChip {
public:
    It6602Model(std::shared_ptr<SimInputs> inputs, int port);
    bool hotPlug() const;  // port 0 hot-plug line as the source sees it
    int resets() const { return resets_.load(); }

protected:
    void beforeRead(int bank, uint8_t index) override;
    void afterWrite(int bank, uint8_t index, uint8_t value) override;

private:
    void powerOn();
    void refresh();
    std::shared_ptr<SimInputs> inputs_;
    int port_;
    uint64_t seen_ = ~0ull;
    std::atomic<int> resets_{0};
};

// HDMI 2.0 receiver of slot 3 with a V-by-One output.
class Ite6805Model : public BankedRegisterChip {
public:
    Ite6805Model(std::shared_ptr<SimInputs> inputs, int port);
    bool hotPlug() const;
    bool vbyOneOn() const;
    // Times the hot-plug line of port 0 went low (a source then reads the EDID again).
    int hotPlugDrops() const { return drops_.load(); }

protected:
    void beforeRead(int bank, uint8_t index) override;
    void afterWrite(int bank, uint8_t index, uint8_t value) override;

private:
    void refresh();
    std::shared_ptr<SimInputs> inputs_;
    int port_;
    uint64_t seen_ = ~0ull;
    std::atomic<int> drops_{0};
};

// Transmitters: identity registers, a monitor always attached. Both start
// with their output off; the back doors tell whether they were programmed.
class It66121Model : public BankedRegisterChip {
public:
    It66121Model();
    // Out of reset, an input chosen, front end powered and not muted.
    bool outputOn() const;
};
class Sii9022Model : public BankedRegisterChip {
public:
    Sii9022Model();
    struct Output {
        bool on = false;            // in its register mode, powered (D0), TMDS running
        int width = 0, height = 0;  // of the data-enable generator
        int refresh = 0;            // Hz
        int pixelClock = 0;         // in 10 kHz
    };
    Output output() const;

protected:
    void afterWrite(int bank, uint8_t index, uint8_t value) override;

private:
    std::atomic<bool> registerMode_{false};  // 0xC7 := 0 seen
};

// Routes a bus address to the chip of the slot the switch connects.
class SwitchedChip : public I2cChipModel {
public:
    SwitchedChip(std::shared_ptr<I2cSwitchModel> sw,
                 std::array<std::shared_ptr<I2cChipModel>, 4> chips)
        : switch_(std::move(sw)), slots_(std::move(chips)) {}
    bool write(const uint8_t* data, size_t length) override;
    bool read(uint8_t* data, size_t length) override;

private:
    I2cChipModel* target() const;
    std::shared_ptr<I2cSwitchModel> switch_;
    std::array<std::shared_ptr<I2cChipModel>, 4> slots_;
};

// Everything above, wired onto bus 0 of a board, plus the watcher of
// "<state dir>/inputs.json" that lets a user plug and unplug sources.
class VideoChips {
public:
    // 8-bit bus addresses, as the board's documentation gives them.
    static constexpr uint8_t kSwitchProbe = 0xE0, kSwitchSelect = 0xEE, kExpander = 0x40,
                             kEeprom = 0xA0, kIt6602 = 0x90, kIte6805 = 0x58, kIt66121 = 0x98,
                             kSii9022 = 0x76;

    VideoChips(SimBoard& board, const std::vector<InputConfig>& inputs,
               const std::string& stateDir);
    ~VideoChips();

    SimInputs& inputs() { return *inputs_; }
    // The scaler's input ports as the receivers drive them (scaler port 2 ←
    // slot 0, 1 ← slot 1, 0 ← slot 2, 5 ← slot 3; ports 3 and 4 are unwired).
    C331Model::SignalSource scalerInputs() const;
    // Plugs, unplugs or retimes sources, as an edit of inputs.json does.
    void setInputs(const std::vector<InputConfig>& changes) { inputs_->apply(changes); }
    I2cSwitchModel& i2cSwitch() { return *switch_; }
    ExpanderModel& expander() { return *expander_; }
    EdidEepromModel& eeprom(int slot) { return *eeproms_[slot & 3]; }
    It6602Model& it6602(int slot) { return *it6602_[slot % 3]; }
    Ite6805Model& ite6805() { return *ite6805_; }
    It66121Model& it66121() { return *it66121_; }
    Sii9022Model& sii9022() { return *sii9022_; }
    // Takes the ports listed in JSON text ({"inputs": [...]} or a bare list).
    static bool parseInputs(const std::string& text, std::vector<InputConfig>& out,
                            std::string& error);

private:
    void watch();
    std::shared_ptr<SimInputs> inputs_;
    std::shared_ptr<I2cSwitchModel> switch_;
    std::shared_ptr<ExpanderModel> expander_;
    std::array<std::shared_ptr<EdidEepromModel>, 4> eeproms_;
    std::array<std::shared_ptr<It6602Model>, 3> it6602_;
    std::shared_ptr<Ite6805Model> ite6805_;
    std::shared_ptr<It66121Model> it66121_;
    std::shared_ptr<Sii9022Model> sii9022_;

    std::string watchedFile_;
    std::unique_ptr<FolderEvents> events_;
    std::thread watcher_;
};

}  // namespace hal::sim
