// Commands on the simulated board's back doors (no control link involved).
#include <cstdio>

#include "tools/kelctl/canvas_request.h"
#include "tools/kelctl/commands.h"
#include "tools/kelctl/key_pipe.h"
#include "tools/kelctl/usb_pipe.h"

namespace kelctl {

const char* const kCanvasHelp =
    "usage: kelctl canvas --sim DIR [--out FILE.png] [--timeout MS]\n"
    "asks the simulated board whose folder is DIR (<root>/sim) for a picture of what its LED\n"
    "screen shows and saves it as FILE.png (canvas.png), waiting at most MS milliseconds\n"
    "(10000). Exit 5 when no board answers, 8 when the board could not write the picture.\n";

const char* const kKeyHelp =
    "usage: kelctl key --sim DIR KEY...\n"
    "presses panel keys on the simulated board whose folder is DIR (<root>/sim), in order:\n"
    "each KEY is written as one line into the board's key pipe DIR/knob and reaches the\n"
    "application as one event of the board's knob.\n"
    "  left, right   turn the knob (previous / next item, less / more)\n"
    "  ok            push the knob (activate the focused item)\n"
    "  back          the Back key (leave the page)\n"
    "  mode          the Mode key (user modes)\n"
    "  CODE          any knob code, decimal or 0x-hex (left is 0x01000033)\n"
    "names are checked before anything is written. --timeout MS: wait at most MS for room in\n"
    "the pipe (3000).\n"
    "exit codes: 0 ok, 2 unknown key or no such folder, 3 no board reads DIR/knob (the pipe\n"
    "            is missing or nothing runs on that root), 5 the pipe stayed full\n";

const char* const kUsbHelp =
    "usage: kelctl usb --sim DIR plug|pull\n"
    "plugs the USB stick into the simulated board whose folder is DIR (<root>/sim), or pulls\n"
    "it out, through the board's pipe DIR/usb. The stick is the folder <root>/mnt/usb1: put\n"
    "files there, then plug; the application hears the kernel events of a real stick.\n"
    "  plug   the files pulled out last come back to <root>/mnt/usb1 (from DIR/usb-stick),\n"
    "         the storage driver's marker <root>/proc/scsi/usb-storage appears, then the\n"
    "         events of the USB device, its disk sda and its partition sda1\n"
    "  pull   the files move aside to DIR/usb-stick, the marker goes, then the removal\n"
    "         events\n"
    "the board refuses, on its console, a plug or pull with nothing to do or that would\n"
    "overwrite files. --timeout MS: wait at most MS for room in the pipe (3000).\n"
    "exit codes: 0 ok, 2 neither plug nor pull, or no such folder, 3 no board reads DIR/usb\n"
    "            (the pipe is missing or nothing runs on that root), 5 the pipe stayed full\n";

namespace {

// Ok gives exit 0 with no output. Any other status prints the helper's message and maps the status
// to its exit code.
int reported(Status s, const std::string& error) {
    if (s == Status::Ok) return 0;
    std::fprintf(stderr, "kelctl: %s\n", error.c_str());
    return exitCode(s);
}

}  // namespace

// Canvas takes no further words beyond the command and requires --sim.
int runCanvas(const Options& o) {
    if (o.words.size() != 1 || o.simDir.empty())
        return usageError("canvas --sim DIR [--out FILE.png]");
    // Without --out the picture goes to canvas.png in the working directory.
    const std::string out = o.out.empty() ? "canvas.png" : o.out;
    std::string error;
    Status s =
        requestCanvas(o.simDir, out, o.timeoutGiven ? static_cast<int>(o.timeoutMs) : 10000, error);
    if (s != Status::Ok) return reported(s, error);
    std::printf("canvas written to %s\n", out.c_str());
    return 0;
}

int runKey(const Options& o) {
    // Every word after the command name is a key, passed in command-line order. Per the help text,
    // sendKeys checks all names before writing any.
    if (o.words.size() < 2 || o.simDir.empty()) return usageError("key --sim DIR KEY...", kKeyHelp);
    std::string error;
    Status s = sendKeys(o.simDir, {o.words.begin() + 1, o.words.end()},
                        static_cast<int>(o.timeoutMs), error);
    return reported(s, error);
}

int runUsb(const Options& o) {
    if (o.words.size() != 2 || o.simDir.empty())
        return usageError("usb --sim DIR plug|pull", kUsbHelp);
    std::string error;
    // moveStick's status and message go straight to reported, so exit codes follow its Status
    // values.
    return reported(moveStick(o.simDir, o.words[1], static_cast<int>(o.timeoutMs), error), error);
}

}  // namespace kelctl
