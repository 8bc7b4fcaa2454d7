#pragma once
// Lines written into a back door of a simulated board: a named pipe in the
// board's folder that the board reads (see hal/sim/line_pipe.h). No control
// link is involved.
#include <string>

#include "tools/kelctl/client.h"

namespace kelctl {

struct BoardPipe {
    const char* file;     // in the board's folder: "knob"
    const char* what;     // what the lines are, for messages: "keys"
    const char* missing;  // why the pipe may be missing, for messages
};

// Writes `lines` (each ended by a newline) into `pipe` of the simulated board
// whose folder is `simDir` ("<root>/sim"). Ok; Usage for a folder that does
// not exist or something other than a named pipe in the pipe's place;
// ConnectionRefused when the pipe is missing or no board reads it; TimedOut
// when the pipe stays full for `timeoutMs`; ConnectionFailed for any other
// write failure. `error` explains every failure.
Status writeBoardPipe(const std::string& simDir, const BoardPipe& pipe, const std::string& lines,
                      int timeoutMs, std::string& error);

}  // namespace kelctl
