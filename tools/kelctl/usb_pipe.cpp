/*
 * Checks the word against the simulated stick's known actions, then writes it as one line into the
 * board's stick pipe using the shared board-pipe writer. The writer's status and message are
 * returned unchanged. A word that is not an action returns Usage before the pipe is touched.
 */
#include "tools/kelctl/usb_pipe.h"

#include "hal/sim/usb_stick.h"
#include "tools/kelctl/board_pipe.h"

namespace kelctl {

Status moveStick(const std::string& simDir, const std::string& action, int timeoutMs,
                 std::string& error) {
    hal::sim::UsbStick::Action known;
    if (!hal::sim::UsbStick::actionOfText(action, known)) {
        error = "unknown stick action \"" + action + "\" (plug or pull)";
        return Status::Usage;
    }
    // The second and third strings supply the wording of this pipe's messages, including the one
    // used when nobody reads it.
    const BoardPipe usb{hal::sim::UsbStick::kPipeFile, "stick action",
                        "no simulated board with a root folder has run on this folder"};
    // The trailing newline makes the action one line in the pipe.
    return writeBoardPipe(simDir, usb, action + "\n", timeoutMs, error);
}

}  // namespace kelctl
