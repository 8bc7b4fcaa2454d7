#pragma once
// The canvas picture of a simulated board, fetched through the board's own
// request file (see hal/sim/canvas_request.h): no control link is involved.
#include <string>

#include "tools/kelctl/client.h"

namespace kelctl {

// Asks the simulated board whose folder is `simDir` ("<root>/sim") for its
// canvas and copies the PNG it answers with to `outPath`. Ok; Usage for a
// folder that does not exist; TimedOut when no board answers within
// `timeoutMs` (the request is withdrawn); Refused when the board could not
// write the picture; ConnectionFailed when the copy cannot be written.
// `error` explains every failure.
Status requestCanvas(const std::string& simDir, const std::string& outPath, int timeoutMs,
                     std::string& error);

}  // namespace kelctl
