#pragma once
#include <string>
#include <string_view>

// The JSON parsers in use recurse once per array or object level, so text
// nested deep enough (a few hundred KB of brackets) runs them out of stack.
// Every JSON file the application reads is measured here first.
constexpr int kJsonMaxNesting = 64;

// True when no array or object in `text` lies deeper than `maxNesting`
// levels. Brackets inside strings (escaped quotes included) are text, not
// nesting. Says nothing about the text being valid JSON otherwise.
bool jsonNestingWithin(std::string_view text, int maxNesting = kJsonMaxNesting);

// The reason given for text that is nested too deeply.
std::string jsonNestingFault(int maxNesting = kJsonMaxNesting);
