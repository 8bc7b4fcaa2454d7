/*
 * Shared helpers for the kelctl commands: parsing numbers and hex bytes, pulling options out of a
 * command's words, printing a hex dump, and reporting a Status on stderr with the tool's exit
 * code. Commands take their options from a copy of the words before counting what is left. They
 * then get a configured Client from openClient and report failures through failed or failedWith.
 */
#include "tools/kelctl/cli.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "tools/kelctl/device_requests.h"

namespace kelctl {

int usageError(const std::string& why, const char* usage) {
    std::fprintf(stderr, "kelctl: %s\n", why.c_str());
    if (usage)
        std::fputs(usage, stderr);
    else
        std::fputs("kelctl --help lists the commands\n", stderr);
    return exitCode(Status::Usage);
}

int failed(Status status, const Client& client) { return failedWith(status, client.error()); }

int failedWith(Status status, const std::string& text) {
    std::fprintf(stderr, "kelctl: %s: %s\n", describe(status), text.c_str());
    return exitCode(status);
}

bool parseNumber(const std::string& text, unsigned long limit, unsigned long& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    // Base 0 reads "0x10" as 16. strtoull would negate a minus sign, so a leading '-' is refused,
    // as are trailing characters and values above limit, e.g. "256" with limit 0xFF.
    if (errno || *end || text[0] == '-' || v > limit) return false;
    value = static_cast<unsigned long>(v);
    return true;
}

bool parseHexBytes(const std::string& text, std::vector<uint8_t>& out) {
    std::string digits;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == ' ' || c == ':' || c == ',' || c == '\t') continue;
        // A "0x" is dropped with its x, so "0x12 0x34" and "12:34" both give {0x12, 0x34}.
        if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            ++i;
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        digits += c;
    }
    // An odd count fails before out is cleared, leaving it as it was.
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
                // A short last line is padded with three blanks per missing byte so the text
                // column lines up.
                std::printf("   ");
            }
        }
        std::printf("  |%s|\n", text.c_str());
    }
}

bool takeOption(std::vector<std::string>& words, const std::string& name, std::string& value,
                bool& found) {
    found = false;
    // Starts at 1 so the command word is never taken; only the first match is removed.
    for (size_t i = 1; i < words.size(); ++i) {
        if (words[i] != name) continue;
        found = true;
        if (i + 1 >= words.size()) return false;
        value = words[i + 1];
        words.erase(words.begin() + static_cast<long>(i), words.begin() + static_cast<long>(i) + 2);
        return true;
    }
    // An absent option is no error: value keeps its default and found stays false.
    return true;
}

bool takeFlag(std::vector<std::string>& words, const std::string& name) {
    for (size_t i = 1; i < words.size(); ++i) {
        if (words[i] != name) continue;
        words.erase(words.begin() + static_cast<long>(i));
        return true;
    }
    return false;
}

std::string firstOption(const std::vector<std::string>& words) {
    for (size_t i = 1; i < words.size(); ++i)
        if (words[i].size() > 2 && words[i].compare(0, 2, "--") == 0) return words[i];
    return {};
}

Status openClient(const Options& o, Client& client) {
    Status s;
    if (!o.serialDevice.empty())
        s = client.openSerial(o.serialDevice);
    else if (o.udp)
        s = client.connectUdp(o.host,
                              o.portGiven ? static_cast<uint16_t>(o.port) : kUdpControlPort);
    else
        s = client.connect(o.host, static_cast<uint16_t>(o.port), static_cast<int>(o.timeoutMs));
    if (s != Status::Ok) return s;
    // Set after opening so every request, not only the TCP connect, uses the time-out.
    client.setTimeout(static_cast<int>(o.timeoutMs));
    client.setDestination(static_cast<uint16_t>(o.destination));
    client.setChunk(o.chunk);
    return Status::Ok;
}

}  // namespace kelctl
