#pragma once
#include <pthread.h>

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "ledout/fpga_drv.h"
#include "ledout/led_state.h"
#include "ledout/smart_mapping.h"

class UsbUpgradeJob;
class RcvRecoveryJob;

// The sending-card (FPGA) manager: the SPI link, register shadows and RAM
// images, the receiving-card traffic (frames, pass-through, search), the
// bring-up and the manager thread. Unit index 0 is FPGA A (protocol unit 1),
// index 1 is FPGA B. Time is counted in ticks of G_timeTicks.
class fpga_manage {
public:
    static constexpr int kUnits = 2;
    static constexpr int kRegCount = 171;  // registers 0..170
    static constexpr int kParaRamSize = 1024;
    static constexpr int kEthParaSize = 136;
    static constexpr int kRamSize = 1024;
    static constexpr int kDefaultRamSize = 2048;
    static constexpr int kBankSize = 4096;  // 12-bit RAM addresses
    static constexpr int kPorts = 6;
    static constexpr size_t kMaxFrame = 1024;

    static constexpr int kRegState = 80;  // software register: FPGA state
    static constexpr uint8_t kStateRunning = 3;
    static constexpr uint8_t kBringUpDone = 7;
    static constexpr uint8_t kLinkRunning = 18;
    static constexpr int kParaBank = 1;
    static constexpr int kTxBank = 50;

    // Periods of the thread's duties once the output runs, in ticks.
    static constexpr uint32_t kSearchPeriodTicks = 80;
    static constexpr uint32_t kLinkWatchTicks = 20;
    static constexpr uint32_t kVboCheckTicks = 20;
    // After a search pass, cards answer within this many ticks.
    static constexpr uint32_t kSearchAnswerTicks = 10;

    // Flash map of the sending card (flash A).
    static constexpr uint32_t kFlashBlockAddress = 0x301001;  // 256 bytes to RAM bank 50
    static constexpr uint32_t kParaMarkerAddress = 0x308000;  // 0xAA: block below valid
    static constexpr uint32_t kParaBlockAddress = 0x308001;   // saved parameter RAM

    static fpga_manage* pInstance();
    static fpga_manage* p_fpga_manage;

    fpga_drv* drv() { return drv_.get(); }

    // ---- start-up and thread ----
    // Opens the link, maps the pad lines, prepares the shared areas, starts the
    // run-time record and the thread. 0, or 255 when the pad lines cannot be reached.
    int initialize();
    // One cycle of the thread (tests drive it directly).
    void fpga_manage_deal();
    // Ticks the thread sleeps before its next cycle unless woken, at least 1:
    // one while a sequence runs or a card's answer is awaited, else until the
    // next periodic duty.
    uint32_t ticksToNextPass();
    // Wakes the thread before its wait is over (a request flag was raised).
    void wake();
    // The input-source side's "output path ready" (start-up wires it to the
    // source thread); true when nothing is wired, as in tests of this manager alone.
    std::function<bool()> outputPathReady = [] { return true; };
    // The monitor output's transmitter (start-up wires it to the SiI9022),
    // given the timing of the picture the video link carries; nothing when
    // not wired.
    std::function<void(int width, int height, int rate)> monitorOutput;

    // ---- registers ----
    // Register shadows, one byte per register. The manager thread, the links'
    // pass-through and the protocol's readers use them at once: each byte is
    // atomic; shadow_mutex_ orders the read-modify-write of one register.
    std::atomic<uint8_t>* MCU_REG_func[kUnits];
    void read_from_register(int reg, int fpga);
    void write_to_register(int reg, uint8_t mask, uint8_t value, int fpga);
    static void read_fpga_register(int reg, uint8_t* out, int fpga);
    static void write_fpga_register(int reg, uint8_t value, int fpga, uint8_t mask);
    static uint32_t fpga_cmd_to_spi_data(int type, int bank, uint32_t address, int read);
    static uint32_t fpga_reg_cmd_to_spi_data(int type, int bank, int reg, int read, uint8_t mask);
    bool unitReady(int fpga) const { return MCU_REG_func[fpga][kRegState] == kStateRunning; }
    void FPGA_to_RAM(int fpga);
    static void Version_to_RAM();
    static void PHY_status_to_RAM();

    // ---- RAM images ----
    // Guards the RAM images below: the manager thread rebuilds them (bring-up,
    // card counts, link state, port origins, screen state) while the links
    // read and write them, and a read of the card refreshes them. Recursive:
    // the builders call each other.
    std::recursive_mutex images_mutex;
    uint8_t* MCU_RAM_PARA_func[kUnits];           // 1024, bank 1
    uint8_t* MCU_RAM_RX_func[kUnits];             // 1024
    uint8_t* MCU_RAM_TX_func[kUnits];             // 1024, bank 50
    uint8_t* MCU_RAM_ETH_PARA_func[kUnits];       // 136
    uint8_t* MCU_RAM_ETH_BACK_PARA_func[kUnits];  // 136: port origins without screen offset
    static uint8_t MCU_RAM_CMD[kRamSize];
    static uint8_t MCU_RAM_EXTEND[kRamSize];
    static uint8_t MCU_RAM_DEFAULT[kDefaultRamSize];
    static uint8_t MCU_RAM_ZOOM[kRamSize];
    static const uint8_t RAM1[256];
    static void read_fpga_ram(uint8_t* out, uint32_t address, uint32_t length, int bank, int fpga);
    static void write_fpga_ram(const uint8_t* in, uint32_t address, uint32_t length, int bank,
                               int fpga);

    // ---- port origins ----
    void R27_back_mcu_set_net_para(int fpga);
    void R27_mcu_set_net_para(int fpga);

    // ---- receiving-card frames ----
    int rcv_card_cmd_create(uint8_t* buf, int port);
    int load_write_ram_cmd_create(int port, int card, uint32_t address, const uint8_t* data, int n,
                                  uint8_t* buf, bool all);
    int rcv_active_firmware_cmd_create(int port, int card, const uint8_t* data, int n,
                                       uint8_t* buf);
    int save_para_cmd_create(uint8_t* buf, int port);
    int load_write_reg_cmd_create(int port, int card, const uint8_t* data, int n, uint8_t* buf,
                                  bool all);
    int load_write_user_defined_cmd_create(int port, int card, const uint8_t* data, int n,
                                           uint8_t* buf, bool all);
    int rcv_reconfig_cmd_create(int port, int card, const uint8_t* data, int n, uint8_t* buf);
    int load_search_rxc_cmd_create(int port, const uint8_t* data, int n, uint8_t* buf);
    int save_para2flash_cmd_create(int port, int card, uint8_t* buf, bool all);
    int mapping_enable_cmd_create(int port, uint8_t* buf);
    // A register write to every card of the port (the adopt frame of smart mapping).
    struct SCAN_PARA {
        uint8_t reg;
        uint8_t mask;
        uint8_t value;
    };
    int ram_reset_cmd_create(uint8_t* buf, const SCAN_PARA& scan, int port);
    // Changes one byte of a finished frame and keeps its check byte valid.
    static void patchFrame(uint8_t* frame, size_t length, size_t at, uint8_t value);

    // ---- port sending and answers ----
    void Send_to_port(const uint8_t* frame, size_t length, int port, int fpga);
    void multi_port_send(uint8_t* frame, size_t length);
    int wait_fpga_send_ready(int port, int fpga);
    int Dealwith1_PC_to_eth(size_t length, const uint8_t* frame);
    void reg_IRQ_Dealwith(int fpga, int force);
    void Rcv_data_from_eth(int fpga);
    void check_fpga_net_data_status(int fpga);

    // ---- card search and port status ----
    void Search_Card_Cmd();
    void CHECK_search_cmd_status();
    void check_error_rcv_search_card_cmd(int port, int fpga, int value, int id, int flag);
    int deal_with_search_concurrent(int fpga);
    void update_eth_rcv_num(const uint8_t* answer, int port, int fpga);
    void update_eth_state(int fpga);
    uint16_t get_port_card_num(int port);
    uint16_t check_netport_card(int fpga);
    static void get_eth_param_addr(int port, int* x, int* y, int* w, int* h);
    void get_eth_min_x_y(int fpga, uint16_t* x, uint16_t* y);
    void get_eth_max_border(int fpga, uint16_t* right, uint16_t* bottom);
    void get_eth_lcd_x_y(int fpga, uint16_t* x, uint16_t* y);
    void get_eth_lcd_w_h(int fpga, uint16_t* w, uint16_t* h);
    void eth_param_init(int reset, int fpga);
    int check_fpga_ram_param(int fpga);
    static int cardCountOffset(int port);  // bank-1 offset of a port's card count (0..15)

    // ---- bring-up ----
    void reset_fpga_rst(int fpga);
    void check_fpga_rst();
    void power_up_fpga_start(int check, int fpga);
    void power_up_check_fpga_status(int fpga);
    void fpgainit(int fpga);
    int check_vbo_status(int fpga);
    // Sets the monitor output to the picture the link check measured.
    void set_9022_para(int fpga);
    int get_fpga_status();
    uint16_t get_wlan_state();
    void SCREEN_fpgactrl_status(int status);
    void SCREEN_fpgactrl_status2(int status, int fpga);
    void set_led_para_deal();
    int set_output_status();
    int set_fpga_bri_val();
    int set_fpga_lcd();
    void Check_search_card();
    uint32_t device_id = 0;

    // ---- receiving-card jobs: one at a time, one step per cycle ----
    // What a page asks for: the job kind (byte 0 of g_send_para) and what
    // that kind needs.
    struct JobRequest {
        uint8_t kind = 0;
        line_type layout;          // smart mapping
        uint8_t mappingValue = 0;  // mapping enable
        uint8_t card = 0;          // the card a job is given (byte 26)
    };
    static constexpr uint8_t kJobSmartMapping = 1;
    static constexpr uint8_t kJobSave = 3;
    static constexpr uint8_t kJobMappingEnable = 4;
    // Hands a job to the manager thread, which starts it on its next cycle;
    // false (nothing queued) while another job is queued or runs, while the
    // sending card is not running, or for a kind without a step machine. A
    // job pauses while the PC tool is busy and is abandoned (100 %) when the
    // sending card restarts under it.
    bool start_job(const JobRequest& request);
    // A job is queued or runs.
    bool job_active() const { return jobActive_.load() != 0; }
    // The mapping-state action: flips bit 7 of FPGA A's register 0 and sends
    // the cards the matching mapping-enable value (9 on, 0 off). False, and
    // nothing changed, while another job is queued or runs.
    bool toggle_mapping_state();
    // Where the jobs report their progress (0-100; 100 when they end).
    // Called in the manager thread.
    static void setJobProgressSink(std::function<void(int percent)> sink);
    void SmartMapping_deal();
    void save_para_deal();
    void mapping_enable_deal();

    // ---- USB upgrade: runs instead of the normal cycle while g_usb_grade is set ----
    UsbUpgradeJob& usbUpgrade() { return *usbUpgrade_; }
    void usb_upgrade_manage_deal();

    // ---- manager state read by the control protocol ----
    std::atomic<uint8_t> power_up_step[kUnits];  // bring-up step, 7 = done
    std::atomic<uint8_t> link_check_step[kUnits];
    // Firmware state: bit 1 while FPGA A reloads its configuration (from the
    // update start until its bring-up is done again).
    static constexpr uint8_t kFirmwareReloading = 0x02;
    std::atomic<uint8_t> firmware_state{0};
    // Reload marks set by the update start, bit u for unit u; the thread takes them.
    std::atomic<uint8_t> fpga_reload{0};
    std::atomic<uint8_t> port_status[16];       // card count per port (255 = 255 or more)
    std::atomic<uint16_t> port_status_word{0};  // port link mask (register 144 << 8 | 128)
    std::atomic<uint8_t> rcv_recovery_state{0};
    uint8_t multicast_pending = 0;
    uint8_t multicast_value = 0;
    // Request flags raised by other threads.
    std::atomic<uint8_t> lcd_request{0};
    std::atomic<uint8_t> output_request{0};
    // Last answer of a card to this controller (command byte and 129 bytes).
    uint8_t card_reply[130] = {};
    std::atomic<uint8_t> card_reply_ready{0};
    std::atomic<uint8_t> job_reply{0};

    // ---- pass-through ----
    pthread_mutex_t passby_mutex;
    std::atomic<uint8_t> answer_ready{0};
    using AnswerSink = std::function<void(const std::vector<uint8_t>& wire)>;
    static void setAnswerSink(int linkCode, AnswerSink sink);
    static AnswerSink answerSink(int linkCode);

    // Returns the manager to power-on state (tests start every case from it).
    void resetState();

    // ---- receiving-card recovery: operate playback and the recovery jobs ----
    // The operation the playback sends. port 0-11 (6-11: ports 0-5 of FPGA
    // B); type 1 write (subtype 1 card RAM, 2 card registers), 2 save, 3
    // activate firmware, 5 reconfigure, 6 pause, 7 search, 16 user-defined.
    struct RcvOperateRecord {
        uint8_t port = 0;
        uint8_t type = 0;
        uint8_t subtype = 0;
        uint32_t length = 0;
        uint32_t address = 0;
        uint32_t waitMs = 0;  // answer bound and pause
    };
    RcvOperateRecord rcv_operate;
    // One step of the playback of rcv_operate, whose payload starts at
    // `offset` in `path`; step 20 (bytes 28-29 of g_send_para) starts it.
    // `all` sends to every card of the port, else to the card in bytes
    // 26-27. 1 when the record is finished.
    int load_rcv_xy_operate(const QString& path, uint32_t offset, int all);
    // Cards on output port 0-11 as the search last counted them.
    uint16_t cardsOnPort(int port);
    // One step of job kind 5 (mode 0), 6 (mode 1) or 2 (mode 2).
    void rcv_recovery_check_deal(int mode);
    RcvRecoveryJob& recoveryJob() { return *recoveryJob_; }

private:
    fpga_manage();
    static void* fpgamanageThread(void* arg);
    void softinit();
    void buildDefaultImage(int fpga);
    void forwardToPc(uint8_t* frame, size_t length);
    int answerPort(const uint8_t* frame, int buffer, int fpga) const;
    void storeCount(int port, uint16_t count, uint8_t status, int fpga);
    void linkChangeWatch();
    void searchStep();
    void forgetHardwareRegisters(int unit);
    void restartBringUp(int unit);
    void followReload();
    void waitForWork();
    void takeQueuedJob();
    void end_job();
    void port_job_deal(bool save);
    bool jobHeld();
    void noteJobTime();
    uint32_t jobTicks() const;
    void spinJobProgress();
    void reportJobProgress(int percent);

    std::unique_ptr<fpga_drv> drv_;
    std::unique_ptr<UsbUpgradeJob> usbUpgrade_;
    std::unique_ptr<RcvRecoveryJob> recoveryJob_;
    struct Playback {
        uint32_t packets = 0;
        uint32_t sent = 0;
        uint32_t waitTicks = 0;
        uint8_t sendStep = 0;
        uint8_t readFailures = 0;
    };
    Playback playback_;
    pthread_mutex_t shadow_mutex_;
    std::atomic<uint8_t> reg_[kUnits][kRegCount] = {};
    uint8_t para_[kUnits][kParaRamSize] = {};
    uint8_t rx_[kUnits][kRamSize] = {};
    uint8_t tx_[kUnits][kRamSize] = {};
    uint8_t eth_[kUnits][kEthParaSize] = {};
    uint8_t ethBack_[kUnits][kEthParaSize] = {};

    struct UnitState {
        uint16_t errors = 0;
        uint8_t retries = 0;
        uint32_t stepTime = 0;
        // Polls of this attempt: up to (attempts + 1) x 20, over 2000 after 100 attempts.
        uint16_t linkPolls = 0;
        uint8_t linkAttempts = 0;
        uint32_t linkTime = 0;
        bool linkUp = false;
        uint8_t training = 0;
        uint8_t trainingStep = 0;
        uint16_t trainingPolls = 0;
        uint32_t vboTime = 0;
        bool resetPending = false;
        uint32_t resetTime = 0;
        uint8_t ramCheck = 0;
        bool answerWaiting = false;
        bool checkScheduled = false;
        uint32_t checkTime = 0;
    };
    UnitState unit_[kUnits];

    // Pass-through and answer merge.
    bool allPorts_ = false;
    bool allPortsFfe_ = false;
    uint8_t allPortsId_ = 0;
    uint32_t answeredPorts_ = 0;
    std::atomic<bool> sentToPorts_{false};
    uint32_t sentTime_ = 0;

    // Search bookkeeping.
    uint32_t searchedMask_ = 0;
    uint32_t answeredBuffers_ = 0;
    bool passSent_ = false;
    bool passOdd_ = false;
    uint32_t passCount_ = 0;
    uint16_t lastLinkMask_ = 0;
    uint32_t linkWatchTime_ = 0;

    // LED parameter sequences.
    uint32_t ledTime_ = 0;
    uint16_t freezePolls_ = 0;

    // Receiving-card jobs.
    std::mutex jobMutex_;
    JobRequest queuedJob_;               // under jobMutex_
    std::atomic<uint8_t> jobActive_{0};  // kind queued or running
    int jobProgress_ = 0;
    uint32_t spinTime_ = 0;

    std::mutex wakeMutex_;
    std::condition_variable wakeCv_;
    bool woken_ = false;
};
