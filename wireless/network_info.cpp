/*
 * Maps each What value to a fixed shell pipeline and pulls one value out of a line that the
 * pipeline printed, by splitting the line into words and picking one by keyword or by column.
 * command and cut share only the enum's indices, so the table order must follow the enum.
 */
#include "wireless/network_info.h"

#include <sstream>
#include <vector>

namespace NetworkInfo {

namespace {

std::vector<std::string> split(const std::string& text, const char* separators) {
    std::vector<std::string> out;
    std::string word;
    for (char c : text) {
        // Any one of the separator characters ends a word; runs of separators produce no empty
        // words.
        if (std::string(separators).find(c) != std::string::npos) {
            if (!word.empty()) out.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) out.push_back(word);
    return out;
}

// The word that follows `key`, or empty.
std::string after(const std::vector<std::string>& words, const std::string& key) {
    // Returns the word after the first match; a key that is the last word gives empty.
    for (size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == key) return words[i + 1];
    return std::string();
}

}  // namespace

const char* command(int what) {
    static const char* const commands[Count] = {
        "ifconfig wlan0 | grep inet",     "route -n | grep wlan0 |grep U",
        "ifconfig wlan0 | grep HWaddr",   "ifconfig wlan1 | grep inet",
        "route -n | grep wlan1 |grep UG", "ifconfig wlan1 | grep HWaddr",
    };
    // Negative or too-large values give an empty command rather than reading past the table.
    return what >= 0 && what < Count ? commands[what] : "";
}

std::string cut(int what, const std::string& line) {
    switch (what) {
        case Wlan0Address:
        case Wlan1Address: {
            // "inet addr:1.2.3.4  Bcast:..." or "inet 1.2.3.4  netmask ..."
            const std::vector<std::string> words = split(line, " \t:");
            std::string address = after(words, "addr");
            return address.empty() ? after(words, "inet") : address;
        }
        case Wlan0Route:
        case Wlan1Gateway: {
            const std::vector<std::string> words = split(line, " \t");
            // The second column of a route -n line is the gateway.
            return words.size() >= 2 ? words[1] : std::string();
        }
        case Wlan0Mac:
        case Wlan1Mac:
            return after(split(line, " \t"), "HWaddr");
        default:
            return std::string();
    }
}

}  // namespace NetworkInfo
