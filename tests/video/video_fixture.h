/*
 * Builds a device on a fresh ImageFixture root with the simulated board. It sets the two globals
 * that steer the source thread, then starts a tarvosource. Its polling helpers wait on the
 * thread's results instead of reading them at once.
 */
#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "core/global.h"
#include "hal/sim/video_chips.h"
#include "tests/core/image_fixture.h"
#include "video/service_area.h"
#include "video/tarvosource.h"

// A device on a fresh root with the simulated board and the source thread.
class SourceFixture {
public:
    SourceFixture() {
        // ServiceArea is reached through static calls, so its values outlive a fixture. Every
        // entry is zeroed so bits from an earlier test cannot count.
        for (int i = 0; i < ServiceArea::kSize; ++i) ServiceArea::set(i, 0);
    }
    // Destroys the source before fx, so it goes before the board it uses.
    ~SourceFixture() { source.reset(); }

    hal::sim::VideoChips& chips() { return fx.root.board().video(); }
    KelRamPara& image() { return fx.image(); }

    tarvosource& start(const char* edidCheck = "Once", uint8_t sourceMask = 0xFF) {
        // Both globals are set before the source is built and initialised, so they are in place
        // from its start.
        g_check_edid = edidCheck;
        g_check_source = sourceMask;
        source = std::make_unique<tarvosource>();
        source->initialize();
        return *source;
    }
    // Polls `done` until it holds or `ms` pass.
    static bool waitFor(const std::function<bool()>& done, int ms = 8000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // One last check after the deadline, so a condition that came true during the final 5 ms
        // sleep still counts.
        return done();
    }
    bool waitRunning() {
        return waitFor([&] { return source->thread_state() == tarvosource::kRunning; });
    }
    // Waits until the thread has made `n` more running passes.
    bool waitPasses(uint64_t n) {
        // The target is counted from the current pass, so n passes after this call are awaited,
        // not n in total.
        uint64_t target = source->passes() + n;
        return waitFor([&] { return source->passes() >= target; });
    }
    HDMI_INFO report(int device) {
        HDMI_INFO r;
        source->get_hdmi_info(device, r);
        return r;
    }

    ImageFixture fx;
    std::unique_ptr<tarvosource> source;
};
