/*
 * Maps panel key codes to log names and typed names through one table. fromText accepts a name
 * without regard to case, or a number, and returns a code only when it is one of the five panel
 * keys.
 */
#include "ui/panel_keys.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "core/global.h"

namespace PanelKey {
namespace {
struct Named {
    int key;
    const char* name;
    const char* typed;
};
constexpr Named kKeys[] = {
    {Left, "Left", "left"}, {Right, "Right", "right"}, {Ok, "OK", "ok"},
    {Back, "Back", "back"}, {Mode, "Mode", "mode"},
};
}  // namespace

const char* name(int key) {
    for (const Named& k : kKeys)
        if (k.key == key) return k.name;
    return nullptr;
}

void logPress(int key, const char* page) {
    if (const char* n = name(key)) debugPrint("this is %s button(%s)[Press]\n", n, page);
}

int fromText(const char* text) {
    if (!text) return 0;
    for (const Named& k : kKeys)
        if (strcasecmp(text, k.typed) == 0) return k.key;
    char* end = nullptr;
    // Base 0 reads "0x..." as hex, a leading 0 as octal and anything else as decimal.
    long code = std::strtol(text, &end, 0);
    // Rejects text with no digits and text with trailing characters such as "12ab".
    if (end == text || *end != '\0') return 0;
    // A well-formed number that is not a panel key, such as "7", gives 0.
    return name(static_cast<int>(code)) ? static_cast<int>(code) : 0;
}
}  // namespace PanelKey
