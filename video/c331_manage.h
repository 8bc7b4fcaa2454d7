#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "core/param_image.h"
#include "video/c331_drv.h"
#include "video/c331_panel.h"
#include "video/c331_types.h"
#include "video/hdmi_report.h"
#include "video/osd_control.h"

// The scaler (C331) manager: register access, the parameter words, the six
// window records and their channels, the output panel, the picture controls
// and the serial flash behind the chip. Its thread takes scaler update
// requests and publishes the parameter change.
class c331_manage : public OsdChip {
public:
    static c331_manage* pInstance();
    static c331_manage* p_c331_manage;

    static constexpr uint32_t kFlashSize = 32u << 20;
    // Bound on waiting for the serial flash's busy bits.
    static constexpr int kFlashPageTimeoutMs = 100;
    static constexpr int kFlashEraseTimeoutMs = 3000;

    int c331_fd = -1;
    c331_drv* drv = nullptr;
    c331_param P;
    c331_layout L;
    c331_panel pnl;

    // Requests raised by other threads, consumed by the scaler thread.
    std::atomic<uint8_t> state_print_request{0};  // print the scaler state once
    std::atomic<uint8_t> font_reload_request{0};  // re-read the OSD font and reload it
    // Set by the scaler thread: sending-card parameter reads report the
    // measured input width (parameter bytes 116-117) halved.
    std::atomic<uint8_t> half_value{0};
    // Window state words.
    int32_t win_active[kC331Windows] = {};
    int32_t win_changed[kC331Windows] = {};
    int32_t win_attr_changed[kC331Windows] = {};
    int32_t attr_flag0[kC331Windows] = {};
    int32_t attr_flag1[kC331Windows] = {};
    int32_t win_switch_effect[kC331Windows] = {};
    int32_t overlay_pending = 0;
    int32_t pattern_active = 0;
    // What the chip made of the image, for the panel to report: the image's
    // windows could not be laid out (the default layout shows instead), or
    // the test pattern could not be switched on (it needs a single window).
    // Set before the pass marks the image applied.
    std::atomic<bool> layout_refused{false};
    std::atomic<bool> pattern_refused{false};
    int32_t input_switched = 0;
    int8_t ich_owner[kC331Channels] = {-1, -1, -1, -1, -1, -1, -1, -1};

    // Start states: 0..4 identification passes, 5 start-up, 6 running.
    static constexpr int kStartUp = 5, kRunning = 6;
    std::atomic<int> start_state{0};
    // Full re-layouts run by the change scan (the parameter print shows it).
    std::atomic<uint32_t> relayouts{0};
    // Last service action run from service byte 98 (bit number, −1 none).
    std::atomic<int> last_service_bit{-1};

    // Starts the manager thread.
    int initialize();
    // One pass of the thread: waits up to `timeoutMs` for an update request,
    // then runs the start state's work.
    void servePass(int timeoutMs);
    // One identification or start-up step (states 0..5).
    void startStep();
    // One running pass: the parameter changes when `request` is non-zero
    // (1 apply, 2 full re-initialisation), then the inputs.
    void c331managerdeal(int request);
    // Window layout from the parameter image (default layout when it is invalid).
    void kelApi_initEnvC331();
    // The layout slot that shows image window `window`; -1 when not shown.
    int slotOf(int window) const;
    // The parameter image this manager works from: taken at start-up and at
    // the start of every pass that applies a change.
    const ParamImage& workingImage() const { return image_; }
    // Takes the live image as the working image (what a pass does first).
    void takeImage();
    void define_param();
    void load_param();

    // --- input ports ---
    HDMI_INFO PI_HDMI_INFO[kC331Ports];
    // What the chip measured on each port (totals and period as read + 1).
    struct PortMeasure {
        int32_t htotal = 0, hact = 0, vtotal = 0, period = 0, pol = 0;
        bool nosignal = false;  // known to have no signal
    };
    PortMeasure PI_MEAS[kC331Ports];
    int32_t PI_EXTRA_UPDATE[kC331Ports] = {};
    int32_t g_chg_input[kC331Windows] = {};
    void load_hdmi();
    void check_input_port(int fd);
    void check_port_valid(int fd);
    void set_input_bkg(int fd, int port, int on);
    // Ports of window `win` (a stitched window lists several); the count.
    int kelApi_GetWinDbdMultiPort(int win, int* list) const;
    bool portShowsBackground(int port) const;

    // --- on-screen display ---
    int ledWidth() const override;
    int ledHeight() const override;
    int panelColumns() const override;
    int panelRows() const override;
    void writeRegister(uint32_t code, uint32_t value, int bankOffset) override;
    void load_char() override;
    void set_osd(int fd, int flag);
    void update_osd(int fd);
    void update_font(int fd);
    int read_c331_font(int fd);

    void request_state_print() { state_print_request = 1; }
    void request_font_reload() { font_reload_request = 1; }

    // --- serial flash (byte addresses; erase units by kind: 0 = 4 KiB,
    // 1 = 32 KiB, other = 64 KiB; startSector in 4 KiB units). 0 done,
    // 255 the flash never became ready (logged).
    int read_flash(int fd, uint32_t address, uint32_t length, uint8_t* buffer);
    int write_flash(int fd, uint32_t address, uint32_t length, const uint8_t* data);
    int erase_flash(int fd, uint32_t startSector, uint32_t count, int kind);

    // --- chip start-up and register holds ---
    void load_system_param();
    void write_initial_setting(int fd, int first);
    void set_rtct(int fd, int first);
    void set_freeze(int fd, int on);
    void reset_act(int fd, int on);
    // Forgets what the chip holds, so the next programming writes everything.
    void invalidateRegisterShadow();
    // Back to the state before start-up: parameter words, layout, panel and
    // window marks (a restarted chip, or a fresh simulated board).
    void resetState();

    // --- output panel ---
    int kelApi_PnlInit2(int32_t ledW, int32_t ledH, int32_t out1W, int32_t out1H, int32_t splice);
    void kelApi_c331InitRegPanel();
    void c331_outputTimmingCtrlReg(uint8_t lo, uint8_t hi);
    void kelApi_WriteRam(int address);

    // --- layout and windows ---
    void kelApi_initEnvC331Default();
    // Presets for the window counts 1..10 from the canvas and the channel
    // arrangement; Get copies the current count's rectangles.
    void kelApi_MultiWinInit();
    void kelApi_MultiWinGet(ST_MWIN* out);
    void kelApi_MultiWinChAlloc(int init);
    void kelApi_MultiWinChInit();
    void set_output(int fd);
    int set_input(int fd, int win);
    void set_ichsel(int fd, int win);
    void win_freeze_sel(int fd, int win, int data);
    void set_input_bkg2(int fd, int win, int on);
    void c331_SetWinPriority(int win, int pri);
    void c331_SetWinPriority1(int fd);
    void c331_SetWinAttr(int win, int data);
    void c331_SetWinDbdMode(int fd, int win, int selection);

    // --- picture controls (window arguments are image window numbers) ---
    void c331_SetBrightness(int value);
    void c331_SetContrast(int value);
    void c331_SetSaturation(int value);
    void c331_SetColorTemp(uint32_t packed);
    void c331_SetSharpness(int value);
    void c331_SetWinOutput(int fd, int win, int value);
    void c331_SetCrop(int win, int enable, const ST_RECT* rect);
    void c331_SetInputsource(int win, int source);
    void c331_SetInputsourceCrop(int win, int index);
    int c331_SetPattern(int pattern);
    // Ends the forced background colour of every input channel.
    void kelApi_forceColorDisable(int fd);
    // Re-derives the crop of every cropped window showing C331 port `port`
    // (its size changed) and re-applies those windows.
    void kelApi_updateCrop(int port);

    // --- filter tables ---
    void set_lut_hzoom(int fd, uint32_t ratio, int ch);
    void set_lut_hshrnk(int fd, uint32_t ratio, int ch, int both);
    void set_lut_vshrnk(int fd, uint32_t ratio, int ch);
    void set_lut_vshrnk_4sym(int fd, uint32_t ratio, int ch, int both);
    void set_lut_vzoom_4sym(int fd, uint32_t ratio, int ch);

    // Register writes that reached the chip since start (shadow hits excluded).
    uint64_t registerWrites() const { return writes_; }

private:
    c331_manage();
    static void* c331manageThread(void* arg);
    // Reacts to the fields of the working image that differ from `applied`.
    void applyChanges(const ParamImage& applied);
    void serviceBytes();
    // Window records from the image; false when the layout fails a check.
    bool loadLayout(const ParamImage& image);
    // The output panel from the working image's canvas fields.
    void panelFromImage();
    ParamImage image_;
    bool imageLayoutLoaded_ = false;  // the last layout came from the image's windows
    // Writes a register unless the chip already holds the value.
    void wr(uint32_t code, int64_t value, int bankOffset = 0);
    // Writes a register always (triggers, holds).
    void wrForce(uint32_t code, uint32_t value, int bankOffset = 0);
    void set_display_window_ich(int fd, int win, const _ImageWindowDef_st& iwin);
    void set_display_window_och(int fd, int win, const _ImageWindowDef_st& iwin,
                                const _ImageWindowDef_st& owin);
    void clearWindowChannels(int fd);
    bool flashWait(uint32_t code, uint8_t bit, bool untilSet, int timeoutMs, const char* what);
    void flashPreamble();
    bool flashClearWel(int timeoutMs);
    bool pageFlush(uint32_t next);
    bool threadStarted_ = false;
    // The last running pass had nothing to do: the thread may look at the
    // inputs less often (a request still wakes it at once).
    bool settled_ = false;
    uint64_t writes_ = 0;
    // Read-modify-write of `mask` bits of a one-byte register, skipped when
    // the shadow already shows them.
    void wrBits(uint32_t code, uint32_t bits, uint32_t mask);
    // Guards the shadow and the table cache: setters run on the manager
    // thread and on GUI threads.
    std::recursive_mutex regMutex_;
    std::map<uint32_t, uint32_t> shadow_;  // (bank << 8 | address) → byte
    ST_RECT presets_[10][10] = {};
    int presetCount_[10] = {};
    std::map<int, int> lutCache_;  // load command → table number last loaded
    void loadLut(int table, int loadCommand);
    int osd_glyphs_ = 0;
    uint32_t font_size_[4] = {};
    uint32_t font_addr_[4] = {};
};
