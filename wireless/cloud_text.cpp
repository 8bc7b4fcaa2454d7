/*
 * Parses the cloud service's space-separated key:value words from raw bytes without reading past a
 * given end. parse finds the keyword case-insensitively in the first line and records where the
 * following data start. It hands the rest of that line, capped at kScanLimit bytes, to readPairs.
 * parsePairs runs readPairs from the text's start. toNumber and toHex32 check pair values, and
 * errorReply frames a reply header.
 */
#include "wireless/cloud_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

char lower(uint8_t c) { return static_cast<char>(std::tolower(c)); }

bool isBlank(uint8_t c) { return c == ' ' || c == '\t'; }

// Reads key:value words from `at` up to a line feed, a NUL or `end`.
const uint8_t* readPairs(const uint8_t* at, const uint8_t* end, size_t valueLimit,
                         std::vector<std::pair<std::string, std::string>>& pairs) {
    // Blanks and carriage returns only separate words; a line feed, a NUL or `end` stops the scan.
    while (at < end && *at != '\n' && *at != 0) {
        if (isBlank(*at) || *at == '\r') {
            ++at;
            continue;
        }
        std::string key;
        while (at < end && *at != ':' && !isBlank(*at) && *at != '\r' && *at != '\n' && *at != 0) {
            // Keys are lowercased and cut to kKeyLimit characters, but the whole word is still
            // consumed, so a 25-character key keeps its first 19.
            if (key.size() < CloudText::kKeyLimit) key += lower(*at);
            ++at;
        }
        std::string value;
        // A word without a colon gets an empty value, and later colons belong to the value:
        // "a:b:c" gives key a, value b:c.
        if (at < end && *at == ':') {
            ++at;
            while (at < end && !isBlank(*at) && *at != '\r' && *at != '\n' && *at != 0) {
                if (value.size() < valueLimit) value += static_cast<char>(*at);
                ++at;
            }
        }
        // A word that starts with ':' yields an empty key.
        pairs.emplace_back(std::move(key), std::move(value));
    }
    return at;
}

}  // namespace

// Returns the first pair with the key, so a repeated key's later values are not seen here.
const std::string* CloudText::Request::find(const std::string& key) const {
    for (const auto& p : pairs)
        if (p.first == key) return &p.second;
    return nullptr;
}

CloudText::Request CloudText::parse(const uint8_t* text, size_t length, const std::string& keyword,
                                    size_t valueLimit) {
    Request r;
    r.dataStart = length;
    const uint8_t* end = text + length;
    const uint8_t* lineEnd = std::find(text, end, '\n');
    // For "get a:1\nDATA" the line feed is at 7, so dataStart is 8, the offset of D.
    if (lineEnd < end) r.dataStart = static_cast<size_t>(lineEnd - text) + 1;
    auto same = [](uint8_t a, char b) { return lower(a) == lower(static_cast<uint8_t>(b)); };
    const uint8_t* at = std::search(text, lineEnd, keyword.begin(), keyword.end(), same);
    // An empty keyword is never found, although std::search would match it at the start.
    if (keyword.empty() || at == lineEnd) return r;
    r.keywordFound = true;
    at += keyword.size();
    // Pairs are read only up to the end of the first line and at most kScanLimit bytes past the
    // keyword.
    const uint8_t* scanEnd = std::min(lineEnd, at + std::min<size_t>(kScanLimit, lineEnd - at));
    readPairs(at, scanEnd, valueLimit, r.pairs);
    return r;
}

std::vector<std::pair<std::string, std::string>> CloudText::parsePairs(const uint8_t* text,
                                                                       size_t length,
                                                                       size_t valueLimit) {
    std::vector<std::pair<std::string, std::string>> pairs;
    readPairs(text, text + std::min(length, kScanLimit), valueLimit, pairs);
    return pairs;
}

bool CloudText::toNumber(const std::string& text, uint32_t max, uint32_t& out) {
    // At most 10 digits fit in 64 bits, so "4294967296" is caught by the max test rather than
    // wrapping.
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > max) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

bool CloudText::toHex32(const std::string& text, uint32_t& out) {
    std::string digits = text;
    // A bare "0x" is not stripped and then fails on 'x'.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits = digits.substr(2);
    // At most eight digits, so the value cannot overflow 32 bits.
    if (digits.empty() || digits.size() > 8) return false;
    uint32_t v = 0;
    for (char c : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        v = v * 16 +
            static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(c))
                                      ? c - '0'
                                      : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    }
    out = v;
    return true;
}

std::string CloudText::errorReply(const char* name, int code, const std::string& error) {
    char head[96];
    // Name "verifyCA", code 5 and error "bad" give "verifyCA 005 extLength:3\r\nbad"; snprintf
    // cuts a header longer than 95 characters.
    std::snprintf(head, sizeof head, "%s %03d extLength:%zu\r\n", name, code, error.size());
    return head + error;
}
