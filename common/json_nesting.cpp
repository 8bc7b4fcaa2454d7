/*
 * Measures the bracket depth of JSON in one pass with no recursion, tracking only whether it is
 * inside a string and how deep it is; jsonNestingFault gives the matching refusal text.
 */
#include "common/json_nesting.h"

bool jsonNestingWithin(std::string_view text, int maxNesting) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            // The escape flag lets \" stay inside the string, while in "a\\" the second backslash
            // clears the flag and the quote that follows ends the string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                // Depth is raised before the test, so with maxNesting 64 the 65th open bracket
                // fails, and maxNesting 0 refuses any bracket at all.
                if (++depth > maxNesting) return false;
                break;
            case ']':
            case '}':
                // More closing than opening brackets is the parser's fault to report.
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    // An unterminated string or unclosed brackets still pass, because only the depth reached is
    // judged.
    return true;
}

std::string jsonNestingFault(int maxNesting) {
    return "nested deeper than " + std::to_string(maxNesting) + " levels";
}
