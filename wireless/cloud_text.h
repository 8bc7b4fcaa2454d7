#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The cloud service's request lines: "<keyword> key:value key:value ...\n",
// the keyword anywhere in the line and in any case. Everything is read within
// the bytes given, never beyond; over-long keys and values are cut.
namespace CloudText {

constexpr size_t kKeyLimit = 19;
constexpr size_t kValueLimit = 49;
constexpr size_t kLongValueLimit = 199;  // verifyCA's verification text
constexpr size_t kScanLimit = 2048;      // characters looked at after the keyword

struct Request {
    bool keywordFound = false;
    // Keys in lower case, in the order given; a word without ':' is a key
    // with an empty value (getProperty lists bare keys).
    std::vector<std::pair<std::string, std::string>> pairs;
    // Offset of the first byte after the line feed that ends the line, or
    // the whole length when there is none: binary data follow it.
    size_t dataStart = 0;

    const std::string* find(const std::string& key) const;
};

// Looks for `keyword` in the first line of `text` and reads the pairs after it.
Request parse(const uint8_t* text, size_t length, const std::string& keyword,
              size_t valueLimit = kValueLimit);
// Reads pairs from the start of `text` (a stored property text).
std::vector<std::pair<std::string, std::string>> parsePairs(const uint8_t* text, size_t length,
                                                            size_t valueLimit = kValueLimit);

// A decimal number of at most `max`; false for anything else.
bool toNumber(const std::string& text, uint32_t max, uint32_t& out);
// A hexadecimal number (with or without 0x) of at most 8 digits.
bool toHex32(const std::string& text, uint32_t& out);

// "<name> <code> extLength:<n>\r\n<error>"
std::string errorReply(const char* name, int code, const std::string& error);

}  // namespace CloudText
