#include "common/json_nesting.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonNesting, BracketsInStringsAreTextAndEscapesAreFollowed) {
    struct Case {
        std::string text;
        int max;
        bool within;
    } cases[] = {
        {"[]", 1, true},
        {"[[]]", 1, false},
        {R"({"a": {"b": [1]}})", 3, true},
        {R"({"a": {"b": [1]}})", 2, false},
        {R"(["[[[[", "{{{{"])", 1, true},
        {R"(["\"[[[["])", 1, true},     // an escaped quote does not end the string
        {R"(["\\", [[]]])", 2, false},  // an escaped backslash does not escape the quote
        {R"(["\\\"[[", 1])", 1, true},  // three backslashes: the quote is escaped again
        {"]]][", 1, true},              // stray closers are the parser's to report
        {"\"[[[[", 1, true},            // an open string to the end
        {nested(kJsonMaxNesting), kJsonMaxNesting, true},
        {nested(kJsonMaxNesting + 1), kJsonMaxNesting, false},
        {nested(110000), kJsonMaxNesting, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jsonNestingWithin(c.text, c.max), c.within) << c.text.substr(0, 80);
}

}  // namespace
