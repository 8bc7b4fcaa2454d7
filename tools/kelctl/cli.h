#pragma once
// What every kelctl command shares: the parsed command line, number and hex
// parsing, the hex dump, error reporting and opening the link to a processor.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kelctl/client.h"

namespace kelctl {

struct Options {
    std::string host = "127.0.0.1";
    unsigned long port = 5005;  // 5008 with --udp
    bool portGiven = false;
    bool udp = false;          // requests as UDP datagrams instead of a TCP connection
    std::string serialDevice;  // a serial line (115200 8N1) instead of the network
    unsigned long timeoutMs = 3000;
    bool timeoutGiven = false;
    std::string simDir;
    std::string out;
    unsigned long destination = kLocalAddress;
    unsigned long chunk = kDefaultChunk;
    unsigned long mask = 0xFF;
    std::string file;
    bool json = false;  // one JSON object on stdout instead of text
    // The command word and its arguments; options the common parser does not
    // know are left here, after the command word, for the command to take.
    std::vector<std::string> words;
};

// One command of the tool: its word, what it does, and its --help text.
struct CommandEntry {
    const char* name;
    int (*run)(const Options& options);
    const char* help;
};

// Prints "kelctl: why" and the usage text to stderr; the usage exit code.
int usageError(const std::string& why, const char* usage = nullptr);
// Prints the failure of a request and returns its exit code.
int failed(Status status, const Client& client);
// Prints a message to stderr and returns the exit code of `status`.
int failedWith(Status status, const std::string& text);

bool parseNumber(const std::string& text, unsigned long limit, unsigned long& value);
// Pairs of hex digits, blanks, colons, commas and 0x prefixes allowed.
bool parseHexBytes(const std::string& text, std::vector<uint8_t>& out);
void hexDump(uint32_t address, const std::vector<uint8_t>& data);

// Takes "--name VALUE" out of `words` (after the command word). false when
// the option is there without a value; `found` tells whether it was there.
bool takeOption(std::vector<std::string>& words, const std::string& name, std::string& value,
                bool& found);
// Takes the flag "--name" out of `words`.
bool takeFlag(std::vector<std::string>& words, const std::string& name);
// The first word that looks like an option, for "unknown option" messages.
std::string firstOption(const std::vector<std::string>& words);

// Opens the link to the processor the options name (TCP, --udp or --serial),
// with their time-out, destination and RAM chunk applied.
Status openClient(const Options& options, Client& client);

}  // namespace kelctl
