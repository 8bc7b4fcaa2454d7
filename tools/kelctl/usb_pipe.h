#pragma once
// The USB stick of a simulated board, plugged in or pulled through the
// board's pipe "<simDir>/usb" (see hal/sim/usb_stick.h).
#include <string>

#include "tools/kelctl/client.h"

namespace kelctl {

// `action` is "plug" or "pull". Ok; Usage for another word, a folder that
// does not exist or something other than a named pipe in the pipe's place;
// ConnectionRefused when the pipe is missing or no board reads it; TimedOut
// when the pipe stays full for `timeoutMs`. `error` explains every failure.
Status moveStick(const std::string& simDir, const std::string& action, int timeoutMs,
                 std::string& error);

}  // namespace kelctl
