#pragma once
// Panel keys for a simulated board, written into the board's key pipe
// "<simDir>/knob" (see hal/sim/knob_pipe.h): no control link is involved.
#include <string>
#include <vector>

#include "tools/kelctl/client.h"

namespace kelctl {

// Writes `keys` ("left", "right", "ok", "back", "mode" or a code), one per
// line, into the key pipe of the simulated board whose folder is `simDir`
// ("<root>/sim"). Every name is checked before anything is written. Ok;
// Usage for an unknown key, a folder that does not exist or something other
// than a named pipe in the pipe's place; ConnectionRefused when the pipe is
// missing or no board reads it; TimedOut when the pipe stays full for
// `timeoutMs`; ConnectionFailed for any other write failure. `error`
// explains every failure.
Status sendKeys(const std::string& simDir, const std::vector<std::string>& keys, int timeoutMs,
                std::string& error);

}  // namespace kelctl
