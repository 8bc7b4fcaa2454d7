#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "hal/sim/memory_flash.h"

// The scaler (C331) manager as far as the control protocol reaches it:
// requests that its thread picks up, the half-value flag it publishes, and
// the serial flash behind the chip (kept in memory in this build).
class c331_manage {
public:
    static c331_manage* pInstance();
    static c331_manage* p_c331_manage;

    static constexpr uint32_t kFlashSize = 32u << 20;

    int c331_fd = -1;

    // Requests raised by other threads, consumed by the scaler thread.
    std::atomic<uint8_t> state_print_request{0};  // print the scaler state once
    std::atomic<uint8_t> font_reload_request{0};  // re-read the OSD font and reload it
    // Set by the scaler thread: sending-card parameter reads report the
    // measured input width (parameter bytes 116-117) halved.
    std::atomic<uint8_t> half_value{0};

    // Starts the manager thread. Until the chip itself is driven, the thread
    // takes each scaler update request and publishes the parameter change, so
    // that the image is persisted and the page on screen refreshed.
    int initialize();
    // One pass of the thread: waits up to `timeoutMs` for work.
    void servePass(int timeoutMs);

    void request_state_print() { state_print_request = 1; }
    void request_font_reload() { font_reload_request = 1; }

    // Serial flash: byte addresses, erase units by kind (0 = 4 KiB sector,
    // 1 = 32 KiB block, other = 64 KiB block), startSector in 4 KiB units.
    void read_flash(int fd, uint32_t address, uint32_t length, uint8_t* buffer);
    void write_flash(int fd, uint32_t address, uint32_t length, const uint8_t* data);
    int erase_flash(int fd, uint32_t startSector, uint32_t count, int kind);

private:
    c331_manage() = default;
    static void* c331manageThread(void* arg);
    bool threadStarted_ = false;
    MemoryFlash flash_{kFlashSize};
};
