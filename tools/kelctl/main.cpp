// kelctl: talks to a processor's control port from a PC.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/kelctl/commands.h"
#include "tools/kelctl/pack_command.h"

namespace {

using kelctl::CommandEntry;
using kelctl::Options;

// Top-level help: printed for --help when no known command with its own help was named, and passed
// to usageError with every usage failure in main.
const char* kUsage =
    "usage: kelctl [options] COMMAND ARGS       (kelctl COMMAND --help for one command)\n"
    "commands:\n"
    "  read-ram ADDR LEN            read LEN bytes and print them as a hex dump\n"
    "  write-ram ADDR HEXBYTES      write bytes given in hex (\"01 02 ff\" or \"0102ff\")\n"
    "  write-ram ADDR --file F      write the bytes of file F\n"
    "  read-reg R                   print register R\n"
    "  write-reg R VALUE [--mask M] write register R (mask 0xFF by default)\n"
    "  raw HEXBODY                  send header and payload given in hex (check byte added)\n"
    "                               and print the answer's fields\n"
    "  cloud SELECTOR \"TEXT\"        a cloud text command (0xC4) on the 4G module's line\n"
    "  pass-through PORT CARD CMD [HEXPAYLOAD]\n"
    "                               send a frame to receiving card CARD (0-4093 or all) on\n"
    "                               output port PORT (0-5 or all) and print the card's answer\n"
    "  canvas --sim DIR [--out F]   save the LED canvas of the simulated board whose folder is\n"
    "                               DIR (<root>/sim) as PNG file F (canvas.png); waits\n"
    "                               --timeout MS (10000 for this command)\n"
    "  key --sim DIR KEY...         press panel keys on the simulated board whose folder is\n"
    "                               DIR: left, right, ok, back, mode or a key code\n"
    "  usb --sim DIR plug|pull      plug the USB stick into the simulated board whose folder\n"
    "                               is DIR, or pull it out\n"
    "  discover [--broadcast ADDR] list the processors that answer a UDP broadcast\n"
    "  info                         the processor's identity (address, MAC, bar code, chip id)\n"
    "  set-ip ADDR MASK GW [PORT]   new Ethernet settings (and TCP control port)\n"
    "  barcode [TEXT]               print or store the bar code\n"
    "  set-time [DATE TIME]         set the clock (this PC's clock by default)\n"
    "  put TYPE [NAME|N] FILE       upload a file: app, kernel, logo, alias, omenu, mode N,\n"
    "                               recovery [NAME], mapping [NAME]; MD5 checked by the box\n"
    "  get TYPE [NAME|N] [--out F]  read a file back (alias, omenu, mode N, recovery, mapping)\n"
    "                               and check it against the box's MD5\n"
    "  delete-packages              remove every receiving-card package on the box\n"
    "  pack --out FILE.KEL ...      build an upgrade package for a USB stick; pack --list FILE\n"
    "                               shows and checks what a package holds\n"
    "options (--host, --port, --udp and --serial are the link options):\n"
    "  --host H      processor address (127.0.0.1)\n"
    "  --port P      control port (5005; 5008 with --udp)\n"
    "  --udp         send requests as UDP datagrams; answers come broadcast to this tool's\n"
    "                port\n"
    "  --serial DEV  talk over the serial line DEV (115200 bit/s, 8N1) instead of the network\n"
    "  --timeout MS  wait for each answer at most MS milliseconds (3000)\n"
    "  --dest A      destination address (0xF100, the processor itself)\n"
    "  --chunk N     largest RAM block per request (1024)\n"
    "  --json        print the result as one JSON object (commands that have a result)\n"
    "numbers are decimal or 0x-prefixed hex.\n"
    "exit codes: 0 ok, 2 usage, 3 connection refused, 4 connection failed, 5 time-out,\n"
    "            6 connection closed, 7 malformed answer, 8 refused by the processor\n"
    "            (canvas: 5 no board answered, 8 the board could not write the picture;\n"
    "            key, usb: 3 no board reads the board's pipe)\n";

// One row per command, with its --help text.
const CommandEntry kCommands[] = {
    {"read-ram", &kelctl::runReadRam, kelctl::kReadRamHelp},
    {"write-ram", &kelctl::runWriteRam, kelctl::kWriteRamHelp},
    {"read-reg", &kelctl::runReadReg, kelctl::kReadRegHelp},
    {"write-reg", &kelctl::runWriteReg, kelctl::kWriteRegHelp},
    {"raw", &kelctl::runRaw, kelctl::kRawHelp},
    {"pass-through", &kelctl::runPassThrough, kelctl::kPassThroughHelp},
    {"canvas", &kelctl::runCanvas, kelctl::kCanvasHelp},
    {"cloud", &kelctl::runCloud, kelctl::kCloudHelp},
    {"key", &kelctl::runKey, kelctl::kKeyHelp},
    {"usb", &kelctl::runUsb, kelctl::kUsbHelp},
    {"discover", &kelctl::runDiscover, kelctl::kDiscoverHelp},
    {"info", &kelctl::runInfo, kelctl::kInfoHelp},
    {"set-ip", &kelctl::runSetIp, kelctl::kSetIpHelp},
    {"barcode", &kelctl::runBarcode, kelctl::kBarcodeHelp},
    {"set-time", &kelctl::runSetTime, kelctl::kSetTimeHelp},
    {"put", &kelctl::runPut, kelctl::kPutHelp},
    {"get", &kelctl::runGet, kelctl::kGetHelp},
    {"delete-packages", &kelctl::runDeletePackages, kelctl::kDeletePackagesHelp},
};

// Searches the table in order and returns the first entry whose name matches, or nullptr when none
// does; main turns nullptr into an unknown-command usage error.
const CommandEntry* findCommand(const std::string& name) {
    for (const CommandEntry& c : kCommands)
        if (name == c.name) return &c;
    return nullptr;
}

// Every usage failure in main goes through here, so the message always comes with the full
// top-level usage text and usageError's exit code.
int usage(const std::string& why) { return kelctl::usageError(why, kUsage); }

}  // namespace

// Global options may come before or after the command word; everything else is collected in
// o.words, with the command name first, and handed to the command's run function.
int main(int argc, char** argv) {
    // Packages are made on the PC alone: their options are their own.
    if (argc > 1 && std::strcmp(argv[1], "pack") == 0) return kelctl::runPack(argc - 1, argv + 1);
    Options o;
    bool help = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Consumes the next argument only when there is one, because the && stops before ++i. It
        // returns false for a missing value, for text parseNumber rejects and for a number above
        // `limit`.
        auto value = [&](unsigned long limit, unsigned long& out) {
            return i + 1 < argc && kelctl::parseNumber(argv[++i], limit, out);
        };
        if (a == "-h" || a == "--help") {
            help = true;
        } else if (a == "--host") {
            if (i + 1 >= argc) return usage("--host needs a value");
            o.host = argv[++i];
        } else if (a == "--port") {
            // parseNumber accepts 0, so port 0 is refused here separately.
            if (!value(0xFFFF, o.port) || o.port == 0) return usage("--port needs 1-65535");
            o.portGiven = true;
        } else if (a == "--timeout") {
            // The limit of 3600000 ms is one hour; 0 passes this check.
            if (!value(3600000, o.timeoutMs)) return usage("--timeout needs milliseconds");
            o.timeoutGiven = true;
        } else if (a == "--dest") {
            if (!value(0xFFFF, o.destination)) return usage("--dest needs a 16-bit address");
        } else if (a == "--chunk") {
            // A chunk of 0 is refused in the same way as port 0.
            if (!value(0xFFFF, o.chunk) || o.chunk == 0) return usage("--chunk needs 1-65535");
        } else if (a == "--mask") {
            if (!value(0xFF, o.mask)) return usage("--mask needs a byte");
        } else if (a == "--udp") {
            o.udp = true;
        } else if (a == "--serial") {
            if (i + 1 >= argc) return usage("--serial needs a device");
            o.serialDevice = argv[++i];
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--sim") {
            if (i + 1 >= argc) return usage("--sim needs a folder");
            o.simDir = argv[++i];
        } else if (a == "--out") {
            if (i + 1 >= argc) return usage("--out needs a path");
            o.out = argv[++i];
        } else if (a == "--file") {
            if (i + 1 >= argc) return usage("--file needs a path");
            o.file = argv[++i];
        } else if (a.size() > 2 && a.compare(0, 2, "--") == 0 && o.words.empty()) {
            return usage("unknown option " + a);
        } else {
            // After the command word, options of that command stay with its words.
            o.words.push_back(a);
        }
    }
    // The command is looked up before help is handled, so "kelctl put --help" prints put's own
    // text wherever --help appears.
    const CommandEntry* command = o.words.empty() ? nullptr : findCommand(o.words[0]);
    if (help) {
        // Falls back to the general usage when the word is no command or the command has no help
        // text.
        std::fputs(command && command->help ? command->help : kUsage, stdout);
        return 0;
    }
    if (o.words.empty()) return usage("no command");
    // The link conflict is checked before the command name, so "--udp --serial X bogus" reports
    // the conflict first.
    if (o.udp && !o.serialDevice.empty()) return usage("--udp and --serial exclude each other");
    if (!command) return usage("unknown command " + o.words[0]);
    // The command's return value becomes the process exit code.
    return command->run(o);
}
