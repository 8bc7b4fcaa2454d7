/*
 * Checks every key name against the simulated board's knob codes before building anything, so one
 * bad name writes nothing. It then joins the names, one per line, and hands them to the shared
 * board-pipe writer, which returns the status.
 */
#include "tools/kelctl/key_pipe.h"

#include "hal/sim/knob_pipe.h"
#include "tools/kelctl/board_pipe.h"

namespace kelctl {

Status sendKeys(const std::string& simDir, const std::vector<std::string>& keys, int timeoutMs,
                std::string& error) {
    std::string lines;
    for (const std::string& key : keys) {
        uint32_t code = 0;
        if (!hal::sim::knobCodeOfText(key, code)) {
            error = "unknown key \"" + key + "\" (left, right, ok, back, mode or a number)";
            return Status::Usage;
        }
        lines += key + "\n";
    }
    const BoardPipe knob{hal::sim::KnobPipe::kPipeFile, "keys",
                         "no simulated board with a knob has run on this folder"};
    return writeBoardPipe(simDir, knob, lines, timeoutMs, error);
}

}  // namespace kelctl
