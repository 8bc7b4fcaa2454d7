// Commands on the parameter RAM, the registers and raw frames.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "tools/kelctl/commands.h"

namespace kelctl {

const char* const kReadRamHelp =
    "usage: kelctl [link options] read-ram ADDR LEN [--chunk N] [--dest A]\n"
    "reads LEN bytes of parameter RAM from ADDR (the processor's image below 0x1000, user\n"
    "modes from 0x1000, device values from 0xA0000000; --dest 0xF000 the sending card's\n"
    "RAM) in requests of --chunk bytes and prints them as a hex dump.\n";
const char* const kWriteRamHelp =
    "usage: kelctl [link options] write-ram ADDR HEXBYTES | write-ram ADDR --file F\n"
    "writes bytes given in hex (\"01 02 ff\" or \"0102ff\") or the bytes of file F at ADDR, in\n"
    "requests of --chunk bytes. A change is applied by register 11 (see write-reg).\n";
const char* const kReadRegHelp =
    "usage: kelctl [link options] read-reg R [--dest A] [--json]\n"
    "prints register R (0-255) of the processor (--dest 0xF000: of the sending card).\n";
const char* const kWriteRegHelp =
    "usage: kelctl [link options] write-reg R VALUE [--mask M] [--dest A]\n"
    "writes VALUE into register R; only the bits set in M (0xFF) change. Register 11 applies\n"
    "parameters, register 14 activates an uploaded application (mask 1) or restarts (mask 2).\n";
const char* const kRawHelp =
    "usage: kelctl [link options] raw HEXBODY\n"
    "sends a frame made of HEXBODY (the 10 header bytes and the payload; the check byte is\n"
    "added and the frame escaped) and prints the answer's fields and payload.\n";
const char* const kPassThroughHelp =
    "usage: kelctl [link options] pass-through PORT CARD CMD [HEXPAYLOAD]\n"
    "sends command CMD with HEXPAYLOAD to receiving card CARD (0-4093, or all) behind output\n"
    "port PORT (0-5, or all: the answers merged) and prints the card's answer. Exit 8 when\n"
    "the card answers a status other than 0 or the processor refuses the frame.\n";

namespace {

// Prints the decoded header fields and body bytes 4 to 8 by index. The payload count is the body
// length minus the 10 header bytes.
void printAnswer(const Answer& a) {
    std::printf("destination 0x%04X\nsource      0x%04X\n", a.destination(), a.source());
    std::printf("bytes 4-8   %02X %02X %02X %02X %02X\ncommand     0x%02X\n", a.body[4], a.body[5],
                a.body[6], a.body[7], a.body[8], a.command());
    std::printf("payload     %zu bytes\n", a.body.size() - 10);
    if (a.hasStatus()) std::printf("status      %u\n", a.status());
    // The payload is dumped with offsets from 0, since a raw answer carries no RAM address to
    // label it with.
    if (a.body.size() > 11) hexDump(0, a.data());
}

// Sends a request body as it is and prints whatever answer comes back.
int sendAndPrint(const Options& o, const std::vector<uint8_t>& body, bool cardAnswer) {
    Client client;
    Status s = openClient(o, client);
    if (s != Status::Ok) return failed(s, client);
    // The body is sent as given. Per the raw help text, only the check byte and escaping are added
    // on the way out.
    std::vector<uint8_t> wire = encodeRequest(body);
    // The wire buffer is reused to receive the answer frame, overwriting the request.
    if ((s = client.sendRaw(wire.data(), wire.size())) != Status::Ok) return failed(s, client);
    if ((s = client.receiveFrame(wire, static_cast<int>(o.timeoutMs))) != Status::Ok)
        return failed(s, client);
    Answer answer;
    if (decodeAnswer(wire, answer) != Status::Ok) {
        std::fprintf(stderr, "kelctl: malformed answer: bad check byte or too short\n");
        return exitCode(Status::Malformed);
    }
    printAnswer(answer);
    // In pass-through mode, a missing status or any non-zero status becomes the Refused exit code,
    // after the answer has already been printed. Raw mode returns 0 for any well-formed answer.
    if (cardAnswer && (!answer.hasStatus() || answer.status() != 0))
        return exitCode(Status::Refused);
    return 0;
}

}  // namespace

// words[0] is the command name. ADDR is bounded by 0xFFFFFFFF and LEN by 0x1000000. Example:
// "read-ram 0x1000 64" reads 64 bytes from the user-mode area.
int runReadRam(const Options& o) {
    const auto& w = o.words;
    unsigned long address = 0, length = 0;
    if (w.size() != 3 || !parseNumber(w[1], 0xFFFFFFFF, address) ||
        !parseNumber(w[2], 0x1000000, length))
        return usageError("read-ram ADDR LEN");
    Client client;
    Status s = openClient(o, client);
    std::vector<uint8_t> data;
    // A failed open skips the read and keeps its own status, so one failure path reports both
    // cases.
    if (s == Status::Ok) s = client.readRam(static_cast<uint32_t>(address), length, data);
    if (s != Status::Ok) return failed(s, client);
    // The dump is labelled from the requested address, so its offsets match RAM addresses.
    hexDump(static_cast<uint32_t>(address), data);
    return 0;
}

// With --file the word list is the command and ADDR only. Otherwise a third word holds the hex.
// Example: write-ram 0x1000 "01 02 ff" gives three bytes.
int runWriteRam(const Options& o) {
    const auto& w = o.words;
    unsigned long address = 0;
    bool fromFile = !o.file.empty();
    std::vector<uint8_t> bytes;
    if (w.size() != (fromFile ? 2u : 3u) || !parseNumber(w[1], 0xFFFFFFFF, address))
        return usageError("write-ram ADDR HEXBYTES | write-ram ADDR --file F");
    if (fromFile) {
        std::ifstream in(o.file, std::ios::binary);
        if (!in) return usageError("cannot read " + o.file);
        // Reads the whole file in binary. An empty file yields an empty vector, which is still
        // passed to writeRam.
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else if (!parseHexBytes(w[2], bytes)) {
        return usageError("HEXBYTES must be pairs of hex digits");
    }
    Client client;
    Status s = openClient(o, client);
    if (s == Status::Ok) s = client.writeRam(static_cast<uint32_t>(address), bytes);
    if (s != Status::Ok) return failed(s, client);
    std::printf("wrote %zu bytes at 0x%lX\n", bytes.size(), address);
    return 0;
}

int runReadReg(const Options& o) {
    const auto& w = o.words;
    unsigned long reg = 0;
    // R must parse and stay within 0xFF, so it fits the uint8_t cast below.
    if (w.size() != 2 || !parseNumber(w[1], 0xFF, reg)) return usageError("read-reg R (0-255)");
    Client client;
    Status s = openClient(o, client);
    uint8_t v = 0;
    if (s == Status::Ok) s = client.readRegister(static_cast<uint8_t>(reg), v);
    if (s != Status::Ok) return failed(s, client);
    // --json prints one object per line; otherwise the value is shown as hex and decimal.
    if (o.json)
        std::printf("{\"register\":%lu,\"value\":%u}\n", reg, v);
    else
        std::printf("register %lu = 0x%02X (%u)\n", reg, v, v);
    return 0;
}

int runWriteReg(const Options& o) {
    const auto& w = o.words;
    unsigned long reg = 0, value = 0;
    if (w.size() != 3 || !parseNumber(w[1], 0xFF, reg) || !parseNumber(w[2], 0xFF, value))
        return usageError("write-reg R VALUE [--mask M] (bytes)");
    Client client;
    Status s = openClient(o, client);
    // The mask is truncated to its low 8 bits by the cast. Per the help text, only bits set in it
    // change.
    if (s == Status::Ok)
        s = client.writeRegister(static_cast<uint8_t>(reg), static_cast<uint8_t>(value),
                                 static_cast<uint8_t>(o.mask));
    if (s != Status::Ok) return failed(s, client);
    std::printf("register %lu written\n", reg);
    return 0;
}

int runRaw(const Options& o) {
    const auto& w = o.words;
    std::vector<uint8_t> bytes;
    // The body must hold at least the 10 header bytes. Any payload after them is optional.
    if (w.size() != 2 || !parseHexBytes(w[1], bytes) || bytes.size() < 10)
        return usageError("raw HEXBODY: at least the 10 header bytes in hex");
    return sendAndPrint(o, bytes, false);
}

int runPassThrough(const Options& o) {
    const auto& w = o.words;
    unsigned long port = 0, card = 0, code = 0;
    std::vector<uint8_t> bytes;
    // The size checks come before indexing, so a short word list cannot read past its end. The
    // full count is validated just below.
    bool allPorts = w.size() > 1 && w[1] == "all";
    bool allCards = w.size() > 2 && w[2] == "all";
    // Example: "pass-through 2 all 0x10 0a0b" gives port 2, every card, command 0x10 and payload
    // bytes 0a 0b. "all" skips numeric parsing for that word.
    if (w.size() < 4 || w.size() > 5 || (!allPorts && !parseNumber(w[1], 5, port)) ||
        (!allCards && !parseNumber(w[2], 4093, card)) || !parseNumber(w[3], 0xFF, code) ||
        (w.size() == 5 && !parseHexBytes(w[4], bytes)))
        return usageError("pass-through PORT(0-5|all) CARD(0-4093|all) CMD [HEXPAYLOAD]");
    // -1 stands for "all" in passThroughBody. The parsed payload is replaced by the complete
    // request body.
    bytes =
        passThroughBody(allPorts ? -1 : static_cast<int>(port),
                        allCards ? -1 : static_cast<int>(card), static_cast<uint8_t>(code), bytes);
    return sendAndPrint(o, bytes, true);
}

}  // namespace kelctl
