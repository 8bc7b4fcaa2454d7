// Reading the cloud service's request lines: the keyword in any case and
// place, keys and values cut at their limits, nothing read past the bytes given.
#include "wireless/cloud_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The text in a buffer of exactly its size, so a read past it is caught by the sanitizer.
CloudText::Request parseExact(const std::string& text, const std::string& keyword,
                              size_t limit = CloudText::kValueLimit) {
    // The copy lives in a heap block of exactly text.size() bytes with no terminating zero, so
    // parse has only the given length to stop on; an empty text gives a zero-sized block.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[text.size()]);
    std::memcpy(bytes.get(), text.data(), text.size());
    return CloudText::parse(bytes.get(), text.size(), keyword, limit);
}

// One table row: the label printed on failure, the request text, whether the keyword should be
// reported, and the key/value pairs expected in their order.
struct Case {
    const char* name;
    std::string text;
    bool found;
    Pairs pairs;
};

TEST(CloudText, ReadsKeywordAndPairs) {
    const std::string longValue(60, 'v');
    const std::string longKey = "abcdefghijklmnopqrstuvwxyz";
    // Under the default limit the 60-character value comes back as its first 49 characters and the
    // 26-letter key as its first 19; a keyword on a later line is not found, and a line feed ends
    // the pairs.
    const Case cases[] = {
        {"plain", "setProperty a:1 b:2\r\n", true, {{"a", "1"}, {"b", "2"}}},
        {"keyword in any case and place",
         "xx SETPROPERTY serverport:6000",
         true,
         {{"serverport", "6000"}}},
        {"keys read in lower case, values kept",
         "setProperty DeviceID:AbC",
         true,
         {{"deviceid", "AbC"}}},
        {"bare words are keys",
         "getProperty imei msisdn\r\n",
         true,
         {{"imei", ""}, {"msisdn", ""}}},
        {"no keyword", "a:1 b:2", false, {}},
        {"keyword only on a later line", "x:1\nsetProperty a:1", false, {}},
        {"the line ends at the line feed", "setProperty a:1\nb:2", true, {{"a", "1"}}},
        {"value cut at 49", "setProperty a:" + longValue, true, {{"a", longValue.substr(0, 49)}}},
        {"key cut at 19", "setProperty " + longKey + ":1", true, {{longKey.substr(0, 19), "1"}}},
        {"text ends inside a key", "setProperty abc", true, {{"abc", ""}}},
        {"text ends after a colon", "setProperty abc:", true, {{"abc", ""}}},
        {"empty value then pair", "setProperty a: b:2", true, {{"a", ""}, {"b", "2"}}},
    };
    for (const Case& c : cases) {
        CloudText::Request r = parseExact(c.text, "setProperty");
        // A row containing "getProperty" is parsed again with that keyword and only that second
        // result is checked; every other row is checked against "setProperty".
        if (c.text.find("getProperty") != std::string::npos) r = parseExact(c.text, "getProperty");
        EXPECT_EQ(r.keywordFound, c.found) << c.name;
        EXPECT_EQ(r.pairs, c.pairs) << c.name;
    }
}

TEST(CloudText, LongValueLimitAndScanLimit) {
    std::string challenge(250, 'c');
    // With kLongValueLimit the 250-character challenge is cut to 199 characters, against 49 under
    // the default limit.
    auto r = parseExact("verifyCA verifystr:" + challenge, "verifyCA", CloudText::kLongValueLimit);
    ASSERT_EQ(r.pairs.size(), 1u);
    EXPECT_EQ(r.pairs[0].second.size(), 199u);

    // Only 2048 characters after the keyword are looked at.
    std::string padding(2100, ' ');
    // The 2100 spaces put "late:1" beyond the scanned range, so the keyword is still found but no
    // pair is read.
    r = parseExact("setProperty" + padding + "late:1", "setProperty");
    EXPECT_TRUE(r.keywordFound);
    EXPECT_TRUE(r.pairs.empty());
}

TEST(CloudText, DataStartsAfterTheLine) {
    // "sendFileData fileid:101" is 23 bytes and CR LF brings it to 25, then come two data bytes;
    // the explicit length 27 keeps the string exact, and dataStart 25 is the first byte after the
    // line feed.
    auto r = parseExact(std::string("sendFileData fileid:101\r\n\x01\x02", 27), "sendFileData");
    EXPECT_EQ(r.dataStart, 25u);
    r = parseExact("sendFileData fileid:101", "sendFileData");
    EXPECT_EQ(r.dataStart, 23u);  // no line feed: no data
}

TEST(CloudText, Numbers) {
    uint32_t v = 0;
    // toNumber accepts only plain decimal digits up to the bound: the refused texts are empty, one
    // over 65535, signed, with a trailing letter, too long for 32 bits, and with a leading space.
    EXPECT_TRUE(CloudText::toNumber("6000", 65535, v));
    EXPECT_EQ(v, 6000u);
    for (const char* bad : {"", "65536", "-1", "12a", "99999999999", " 1"})
        EXPECT_FALSE(CloudText::toNumber(bad, 65535, v)) << bad;
    // toHex32 takes up to eight hex digits with or without a 0x prefix, in either case; a bare
    // "0x", nine digits or non-hex text are refused.
    EXPECT_TRUE(CloudText::toHex32("0xCBF43926", v));
    EXPECT_EQ(v, 0xCBF43926u);
    EXPECT_TRUE(CloudText::toHex32("cbf43926", v));
    for (const char* bad : {"", "0x", "123456789", "xyz"})
        EXPECT_FALSE(CloudText::toHex32(bad, v)) << bad;
}

}  // namespace
