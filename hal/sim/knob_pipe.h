#pragma once
// The panel keys' back door of the simulated board: a named pipe
// "<state dir>/knob" (a LinePipe). A user or a test writes key names into it,
// one per line ("left", "right", "ok", "back", "mode", or a number: the code
// itself), and each line reaches the application as one event of the board's
// knob.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "hal/sim/line_pipe.h"

namespace hal::sim {

// The knob code of one key name (any case) or number (decimal or 0x-hex,
// 0..0xFFFFFFFF); false for anything else.
bool knobCodeOfText(const std::string& text, uint32_t& code);

class KnobPipe {
public:
    static constexpr const char* kPipeFile = "knob";

    // Creates "<stateDir>/knob" and hands every key read from it to `press`,
    // in order, on the pipe's thread; an unknown word is skipped and reported
    // on the console (one line a second at most).
    using Press = std::function<void(uint32_t code)>;
    KnobPipe(const std::string& stateDir, Press press);

    bool open() const { return pipe_.open(); }
    const std::string& path() const { return pipe_.path(); }

private:
    void takeLine(const std::string& line);

    Press press_;
    uint64_t unknown_ = 0;  // unknown words since the last console line
    std::chrono::steady_clock::time_point unknownShown_{};
    LinePipe pipe_;  // last: its thread calls takeLine
};

}  // namespace hal::sim
