#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "hal/sim/chip_models.h"
#include "hal/sim/model_behaviour.h"
#include "hal/sim/receiving_cards.h"

namespace hal::sim {

class PadLines;

// FPGA logic behind one SPI chip select. The command word is clocked while
// the unit's command pad is released, the data phase while it is asserted,
// and only while the unit's select pad is asserted; the reset pad holds it in
// reset. It keeps the register file and RAM banks, runs the bring-up
// handshakes (training bits, lock status), carries frames from its transmit
// buffers out of its ports to the receiving cards and queues their answers
// in the receive buffers, raising its interrupt pad while one waits or a
// port's link changed. Bit 6 of register 23 set while an update header sits
// in RAM bank 10 reloads the configuration: the logic answers nothing for
// the reload time, then starts over as after a reset (from what its flash
// holds then, or with the version of its behaviour without a flash).
// Without a header the bit only acknowledges the block of bank 50, as at
// every bring-up. The logic powers on with the
// screen shown at full brightness (fpga_screen_regs.h); the picture reaches
// the LEDs only over a trained video link, so held in reset or untrained
// the screen is dark.

class FpgaModel : public SpiChipModel, public std::enable_shared_from_this<FpgaModel> {
public:
    static constexpr int kPorts = 6;

    FpgaModel(int unit, std::shared_ptr<PadLines> pads, FpgaBehaviour behaviour,
              std::vector<std::shared_ptr<CardChain>> ports);
    void transfer(const uint8_t* tx, uint8_t* rx, size_t length) override;
    // Drives the unit's interrupt pad; called once the model is owned by a shared_ptr.
    void wireInterrupt();

    // --- back doors ---
    CardChain& port(int p) { return *ports_.at(static_cast<size_t>(p)); }
    // Cards on a port; 0 drops the port's link (raises the interrupt).
    void setCards(int port, int count);
    void setBehaviour(const FpgaBehaviour& b);
    // Where the logic loads its configuration from at power-up and after a
    // reset (its flash): fills the version and answers true when the flash
    // holds a whole one; otherwise the logic stays unconfigured and answers
    // nothing. Powers the logic up again with it.
    using ConfigurationSource = std::function<bool(uint8_t version[4])>;
    void setConfigurationSource(ConfigurationSource source);
    // Bits forced to 1 / to 0 in what register `reg` reads (a stuck status bit).
    void forceBits(int reg, uint8_t set, uint8_t clear);
    uint8_t reg(int r);
    std::vector<uint8_t> ram(int bank, uint32_t address, size_t length);
    bool interruptPending();
    bool inReset();
    // The video link from the scaler is trained: out of reset, both training
    // bits set. Without it no picture reaches the LEDs.
    bool carriesPicture();
    int resets();  // times the reset pad was pulsed
    bool reloading();
    int reloads();  // configuration reloads started
    // Times the SDI serialiser's reset line was held and let go again.
    int sdiResetPulses();
    struct Counters {
        uint64_t transactions = 0;  // command words seen
        uint64_t framesSent = 0;
        uint64_t answersQueued = 0;
    };
    Counters counters();
    void resetCounters();

private:
    using Bank = std::array<uint8_t, 4096>;
    struct Pending {
        std::chrono::steady_clock::time_point due;
        int buffer;
        std::vector<uint8_t> frame;
    };
    void powerOn();
    bool checkReset();
    bool checkReload();  // true while a reload runs
    uint8_t readReg(int r);
    void writeReg(int r, uint8_t value, uint8_t mask);
    void startTransmit(int buffer);
    void deliverDue();
    void present(int buffer);
    uint8_t linkBits() const;
    Bank& bank(int n) { return banks_[n]; }

    int unit_;
    std::shared_ptr<PadLines> pads_;
    FpgaBehaviour behaviour_;
    ConfigurationSource configuration_;
    std::vector<std::shared_ptr<CardChain>> ports_;
    std::recursive_mutex mutex_;
    uint8_t regs_[256] = {};
    uint8_t forceSet_[256] = {};
    uint8_t forceClear_[256] = {};
    std::map<int, Bank> banks_;
    uint32_t command_ = 0;
    bool haveCommand_ = false;
    bool wasInReset_ = false;
    int resets_ = 0;
    bool headerLoaded_ = false;  // bank 10 written since the logic started
    bool reloading_ = false;
    bool configured_ = true;  // a whole configuration was loaded
    std::chrono::steady_clock::time_point reloadDone_;
    int reloads_ = 0;
    bool sdiResetHeld_ = false;
    int sdiResetPulses_ = 0;
    bool linkChanged_ = false;
    std::deque<std::vector<uint8_t>> rx_[8];
    std::vector<Pending> pending_;
    Counters counters_;
};

}  // namespace hal::sim
