#pragma once
#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ledout/fpga_drv.h"

// The sending-card (FPGA) manager: register shadows, RAM images, the flash
// link and the pass-through to the receiving cards. Unit index 0 is FPGA A
// (protocol unit 1), index 1 is FPGA B.
//
// This build has no FPGA on the bus: registers, RAM banks and flashes are
// kept in memory, unit A reports a finished bring-up, and the receiving-card
// side answers nothing.
class fpga_manage {
public:
    static constexpr int kUnits = 2;
    static constexpr int kRegCount = 171;  // registers 0..170
    static constexpr int kParaRamSize = 1024;
    static constexpr int kEthParaSize = 136;
    static constexpr int kRamSize = 1024;
    static constexpr int kDefaultRamSize = 2048;
    static constexpr int kBankSize = 4096;  // 12-bit RAM addresses

    static constexpr int kRegState = 80;  // software register: FPGA state
    static constexpr uint8_t kStateRunning = 3;
    static constexpr uint8_t kBringUpDone = 7;
    static constexpr int kParaBank = 1;

    static fpga_manage* pInstance();
    static fpga_manage* p_fpga_manage;

    fpga_drv* drv() { return drv_.get(); }

    // ---- registers ----
    // Shadow of every register, per unit, indexed by register number.
    uint8_t* MCU_REG_func[kUnits];
    // Refreshes the shadow of a hardware register (0-63, 128-170) from the FPGA.
    void read_from_register(int reg, int fpga);
    // The one way to change a register: software registers (64-96) live in
    // the shadow only, 97-127 are ignored, hardware registers are read,
    // merged under `mask` and written back.
    void write_to_register(int reg, uint8_t mask, uint8_t value, int fpga);
    static void read_fpga_register(int reg, uint8_t* out, int fpga);
    static void write_fpga_register(int reg, uint8_t value, int fpga, uint8_t mask);
    // Software register 80 reads "running".
    bool unitReady(int fpga) const { return MCU_REG_func[fpga][kRegState] == kStateRunning; }

    // ---- RAM images ----
    uint8_t* MCU_RAM_PARA_func[kUnits];           // 1024, bank 1
    uint8_t* MCU_RAM_RX_func[kUnits];             // 1024
    uint8_t* MCU_RAM_TX_func[kUnits];             // 1024, bank 50
    uint8_t* MCU_RAM_ETH_PARA_func[kUnits];       // 136
    uint8_t* MCU_RAM_ETH_BACK_PARA_func[kUnits];  // 136: port origins without screen offset
    static uint8_t MCU_RAM_CMD[kRamSize];
    static uint8_t MCU_RAM_EXTEND[kRamSize];
    static uint8_t MCU_RAM_DEFAULT[kDefaultRamSize];
    static uint8_t MCU_RAM_ZOOM[kRamSize];
    // Block transfer of `length` bytes at a 12-bit address of `bank`.
    static void read_fpga_ram(uint8_t* out, uint32_t address, uint32_t length, int bank, int fpga);
    static void write_fpga_ram(const uint8_t* in, uint32_t address, uint32_t length, int bank,
                               int fpga);

    // Copies the port origins of the parameter image into the stored origins.
    void R27_back_mcu_set_net_para(int fpga);

    // ---- manager state read by the control protocol ----
    std::atomic<uint8_t> power_up_step[kUnits];  // bring-up step, 7 = done
    std::atomic<uint8_t> firmware_state{0};
    std::atomic<uint8_t> fpga_reload{0};  // set when the FPGA was told to reload
    std::atomic<uint8_t> port_status[16];
    std::atomic<uint16_t> port_status_word{0};
    std::atomic<uint8_t> rcv_recovery_state{0};
    // Extended-RAM hand-over to the port side, under Utils::_fpga_multicast_mutex.
    uint8_t multicast_pending = 0;
    uint8_t multicast_value = 0;

    // ---- pass-through to the receiving cards ----
    // Taken by a link around the hand-over of a frame and around each poll.
    pthread_mutex_t passby_mutex;
    // Set by the receive path when a receiving card's answer was queued for a link.
    std::atomic<uint8_t> answer_ready{0};
    // Hands a PC frame (whole body with its check byte) to the ports. Caller
    // holds passby_mutex and has set g_passby_trans_port. Always returns 1.
    int Dealwith1_PC_to_eth(size_t length, const uint8_t* frame);
    // Services the FPGA interrupt: collects receiving-card answers and port state.
    void reg_IRQ_Dealwith(int fpga, int force);
    // Where a link wants pass-through answers (already escaped wire bytes):
    // link codes 1 serial, 2 TCP, 3 UDP.
    using AnswerSink = std::function<void(const std::vector<uint8_t>& wire)>;
    static void setAnswerSink(int linkCode, AnswerSink sink);
    static AnswerSink answerSink(int linkCode);

private:
    fpga_manage();

    std::unique_ptr<fpga_drv> drv_;
    pthread_mutex_t shadow_mutex_;
    uint8_t reg_[kUnits][kRegCount] = {};
    uint8_t para_[kUnits][kParaRamSize] = {};
    uint8_t rx_[kUnits][kRamSize] = {};
    uint8_t tx_[kUnits][kRamSize] = {};
    uint8_t eth_[kUnits][kEthParaSize] = {};
    uint8_t ethBack_[kUnits][kEthParaSize] = {};
};
