// kelctl: talks to a processor's control port from a PC.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/kelctl/canvas_request.h"
#include "tools/kelctl/client.h"
#include "tools/kelctl/key_pipe.h"
#include "tools/kelctl/pack_command.h"
#include "tools/kelctl/usb_pipe.h"

namespace {

const char* kUsage =
    "usage: kelctl [options] COMMAND ARGS\n"
    "commands:\n"
    "  read-ram ADDR LEN            read LEN bytes and print them as a hex dump\n"
    "  write-ram ADDR HEXBYTES      write bytes given in hex (\"01 02 ff\" or \"0102ff\")\n"
    "  write-ram ADDR --file F      write the bytes of file F\n"
    "  read-reg R                   print register R\n"
    "  write-reg R VALUE [--mask M] write register R (mask 0xFF by default)\n"
    "  raw HEXBODY                  send header and payload given in hex (check byte added)\n"
    "                               and print the answer's fields\n"
    "  pass-through PORT CARD CMD [HEXPAYLOAD]\n"
    "                               send a frame to receiving card CARD (0-4093 or all) on\n"
    "                               output port PORT (0-5 or all) and print the card's answer\n"
    "  canvas --sim DIR [--out F]   save the LED canvas of the simulated board whose folder is\n"
    "                               DIR (<root>/sim) as PNG file F (canvas.png); waits\n"
    "                               --timeout MS (10000 for this command)\n"
    "  key --sim DIR KEY...         press panel keys on the simulated board whose folder is\n"
    "                               DIR: left, right, ok, back, mode or a key code\n"
    "                               (kelctl key --help)\n"
    "  usb --sim DIR plug|pull      plug the USB stick into the simulated board whose folder\n"
    "                               is DIR, or pull it out (kelctl usb --help)\n"
    "  pack --out FILE.KEL ...      build an upgrade package for a USB stick; pack --list FILE\n"
    "                               shows and checks what a package holds (kelctl pack --help)\n"
    "options:\n"
    "  --host H      processor address (127.0.0.1)\n"
    "  --port P      control port (5005)\n"
    "  --timeout MS  wait for each answer at most MS milliseconds (3000)\n"
    "  --dest A      destination address (0xF100, the processor itself)\n"
    "  --chunk N     largest RAM block per request (1024)\n"
    "numbers are decimal or 0x-prefixed hex.\n"
    "exit codes: 0 ok, 2 usage, 3 connection refused, 4 connection failed, 5 time-out,\n"
    "            6 connection closed, 7 malformed answer, 8 refused by the processor\n"
    "            (canvas: 5 no board answered, 8 the board could not write the picture;\n"
    "            key, usb: 3 no board reads the board's pipe)\n";

const char* kKeyUsage =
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

const char* kUsbUsage =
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

struct Options {
    std::string host = "127.0.0.1";
    unsigned long port = 5005;
    unsigned long timeoutMs = 3000;
    bool timeoutGiven = false;
    std::string simDir;
    std::string out = "canvas.png";
    unsigned long destination = kelctl::kLocalAddress;
    unsigned long chunk = kelctl::kDefaultChunk;
    unsigned long mask = 0xFF;
    std::string file;
    std::vector<std::string> words;
};

int usage(const std::string& why) {
    std::fprintf(stderr, "kelctl: %s\n%s", why.c_str(), kUsage);
    return kelctl::exitCode(kelctl::Status::Usage);
}

bool number(const std::string& text, unsigned long limit, unsigned long& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (errno || *end || text[0] == '-' || v > limit) return false;
    value = static_cast<unsigned long>(v);
    return true;
}

bool hexBytes(const std::string& text, std::vector<uint8_t>& out) {
    std::string digits;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == ' ' || c == ':' || c == ',' || c == '\t') continue;
        if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            ++i;
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        digits += c;
    }
    if (digits.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return true;
}

void hexDump(uint32_t address, const std::vector<uint8_t>& data) {
    for (size_t line = 0; line < data.size(); line += 16) {
        std::printf("%08lX ", static_cast<unsigned long>(address + line));
        std::string text;
        for (size_t i = line; i < line + 16; ++i) {
            if (i < data.size()) {
                std::printf(" %02X", data[i]);
                text += data[i] >= 0x20 && data[i] < 0x7F ? static_cast<char>(data[i]) : '.';
            } else {
                std::printf("   ");
            }
        }
        std::printf("  |%s|\n", text.c_str());
    }
}

int failed(kelctl::Status status, const kelctl::Client& client) {
    std::fprintf(stderr, "kelctl: %s: %s\n", kelctl::describe(status), client.error().c_str());
    return kelctl::exitCode(status);
}

int printAnswer(const kelctl::Answer& a) {
    std::printf("destination 0x%04X\nsource      0x%04X\n", a.destination(), a.source());
    std::printf("bytes 4-8   %02X %02X %02X %02X %02X\ncommand     0x%02X\n", a.body[4], a.body[5],
                a.body[6], a.body[7], a.body[8], a.command());
    std::printf("payload     %zu bytes\n", a.body.size() - 10);
    if (a.hasStatus()) std::printf("status      %u\n", a.status());
    if (a.body.size() > 11) hexDump(0, a.data());
    return 0;
}

int run(const Options& o) {
    using kelctl::Status;
    const std::vector<std::string>& w = o.words;
    if (w.empty()) return usage("no command");
    const std::string& command = w[0];
    unsigned long address = 0, length = 0, reg = 0, value = 0;
    std::vector<uint8_t> bytes;

    if (command == "canvas") {
        if (w.size() != 1 || o.simDir.empty()) return usage("canvas --sim DIR [--out FILE.png]");
        std::string error;
        Status s = kelctl::requestCanvas(
            o.simDir, o.out, o.timeoutGiven ? static_cast<int>(o.timeoutMs) : 10000, error);
        if (s != Status::Ok) {
            std::fprintf(stderr, "kelctl: %s\n", error.c_str());
            return kelctl::exitCode(s);
        }
        std::printf("canvas written to %s\n", o.out.c_str());
        return 0;
    }
    if (command == "key") {
        if (w.size() < 2 || o.simDir.empty()) return usage("key --sim DIR KEY...");
        std::string error;
        Status s = kelctl::sendKeys(o.simDir, {w.begin() + 1, w.end()},
                                    static_cast<int>(o.timeoutMs), error);
        if (s != Status::Ok) {
            std::fprintf(stderr, "kelctl: %s\n", error.c_str());
            return kelctl::exitCode(s);
        }
        return 0;
    }
    if (command == "usb") {
        if (w.size() != 2 || o.simDir.empty()) return usage("usb --sim DIR plug|pull");
        std::string error;
        Status s = kelctl::moveStick(o.simDir, w[1], static_cast<int>(o.timeoutMs), error);
        if (s != Status::Ok) {
            std::fprintf(stderr, "kelctl: %s\n", error.c_str());
            return kelctl::exitCode(s);
        }
        return 0;
    }
    if (command == "read-ram") {
        if (w.size() != 3 || !number(w[1], 0xFFFFFFFF, address) || !number(w[2], 0x1000000, length))
            return usage("read-ram ADDR LEN");
    } else if (command == "write-ram") {
        bool fromFile = !o.file.empty();
        if (w.size() != (fromFile ? 2u : 3u) || !number(w[1], 0xFFFFFFFF, address))
            return usage("write-ram ADDR HEXBYTES | write-ram ADDR --file F");
        if (fromFile) {
            std::ifstream in(o.file, std::ios::binary);
            if (!in) return usage("cannot read " + o.file);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else if (!hexBytes(w[2], bytes)) {
            return usage("HEXBYTES must be pairs of hex digits");
        }
    } else if (command == "read-reg") {
        if (w.size() != 2 || !number(w[1], 0xFF, reg)) return usage("read-reg R (0-255)");
    } else if (command == "write-reg") {
        if (w.size() != 3 || !number(w[1], 0xFF, reg) || !number(w[2], 0xFF, value))
            return usage("write-reg R VALUE [--mask M] (bytes)");
    } else if (command == "raw") {
        if (w.size() != 2 || !hexBytes(w[1], bytes) || bytes.size() < 10)
            return usage("raw HEXBODY: at least the 10 header bytes in hex");
    } else if (command == "pass-through") {
        unsigned long port = 0, card = 0, code = 0;
        bool allPorts = w.size() > 1 && w[1] == "all";
        bool allCards = w.size() > 2 && w[2] == "all";
        if (w.size() < 4 || w.size() > 5 || (!allPorts && !number(w[1], 5, port)) ||
            (!allCards && !number(w[2], 4093, card)) || !number(w[3], 0xFF, code) ||
            (w.size() == 5 && !hexBytes(w[4], bytes)))
            return usage("pass-through PORT(0-5|all) CARD(0-4093|all) CMD [HEXPAYLOAD]");
        bytes = kelctl::passThroughBody(allPorts ? -1 : static_cast<int>(port),
                                        allCards ? -1 : static_cast<int>(card),
                                        static_cast<uint8_t>(code), bytes);
    } else {
        return usage("unknown command " + command);
    }

    kelctl::Client client;
    Status s = client.connect(o.host, static_cast<uint16_t>(o.port), static_cast<int>(o.timeoutMs));
    if (s != Status::Ok) return failed(s, client);
    client.setTimeout(static_cast<int>(o.timeoutMs));
    client.setDestination(static_cast<uint16_t>(o.destination));
    client.setChunk(o.chunk);

    if (command == "read-ram") {
        std::vector<uint8_t> data;
        s = client.readRam(static_cast<uint32_t>(address), length, data);
        if (s != Status::Ok) return failed(s, client);
        hexDump(static_cast<uint32_t>(address), data);
    } else if (command == "write-ram") {
        s = client.writeRam(static_cast<uint32_t>(address), bytes);
        if (s != Status::Ok) return failed(s, client);
        std::printf("wrote %zu bytes at 0x%lX\n", bytes.size(), address);
    } else if (command == "read-reg") {
        uint8_t v = 0;
        s = client.readRegister(static_cast<uint8_t>(reg), v);
        if (s != Status::Ok) return failed(s, client);
        std::printf("register %lu = 0x%02X (%u)\n", reg, v, v);
    } else if (command == "write-reg") {
        s = client.writeRegister(static_cast<uint8_t>(reg), static_cast<uint8_t>(value),
                                 static_cast<uint8_t>(o.mask));
        if (s != Status::Ok) return failed(s, client);
        std::printf("register %lu written\n", reg);
    } else {
        std::vector<uint8_t> wire = kelctl::encodeRequest(bytes);
        if ((s = client.sendRaw(wire.data(), wire.size())) != Status::Ok) return failed(s, client);
        if ((s = client.receiveFrame(wire, static_cast<int>(o.timeoutMs))) != Status::Ok)
            return failed(s, client);
        kelctl::Answer answer;
        if (kelctl::decodeAnswer(wire, answer) != Status::Ok) {
            std::fprintf(stderr, "kelctl: malformed answer: bad check byte or too short\n");
            return kelctl::exitCode(Status::Malformed);
        }
        printAnswer(answer);
        if (command == "pass-through" && (!answer.hasStatus() || answer.status() != 0))
            return kelctl::exitCode(Status::Refused);
        return 0;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Packages are made on the PC alone: their options are their own.
    if (argc > 1 && std::strcmp(argv[1], "pack") == 0) return kelctl::runPack(argc - 1, argv + 1);
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](unsigned long limit, unsigned long& out) {
            return i + 1 < argc && number(argv[++i], limit, out);
        };
        if (a == "-h" || a == "--help") {
            const std::string topic = o.words.empty() ? std::string() : o.words[0];
            std::fputs(topic == "key" ? kKeyUsage : topic == "usb" ? kUsbUsage : kUsage, stdout);
            return 0;
        } else if (a == "--host") {
            if (i + 1 >= argc) return usage("--host needs a value");
            o.host = argv[++i];
        } else if (a == "--port") {
            if (!value(0xFFFF, o.port) || o.port == 0) return usage("--port needs 1-65535");
        } else if (a == "--timeout") {
            if (!value(3600000, o.timeoutMs)) return usage("--timeout needs milliseconds");
            o.timeoutGiven = true;
        } else if (a == "--dest") {
            if (!value(0xFFFF, o.destination)) return usage("--dest needs a 16-bit address");
        } else if (a == "--chunk") {
            if (!value(0xFFFF, o.chunk) || o.chunk == 0) return usage("--chunk needs 1-65535");
        } else if (a == "--mask") {
            if (!value(0xFF, o.mask)) return usage("--mask needs a byte");
        } else if (a == "--sim") {
            if (i + 1 >= argc) return usage("--sim needs a folder");
            o.simDir = argv[++i];
        } else if (a == "--out") {
            if (i + 1 >= argc) return usage("--out needs a path");
            o.out = argv[++i];
        } else if (a == "--file") {
            if (i + 1 >= argc) return usage("--file needs a path");
            o.file = argv[++i];
        } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            return usage("unknown option " + a);
        } else {
            o.words.push_back(a);
        }
    }
    return run(o);
}
