#pragma once
#include <array>
#include <cstdint>

// The eight test patterns the panel offers (image byte 0x360 holds 1-8, 0
// none): the scaler generator's program each one shows and its name. The
// page's captions and the programs the scaler selects both come from here,
// so what the page names is what the screen shows.
namespace TestPatterns {

constexpr int kCount = 8;

struct Pattern {
    uint8_t program;  // c331reg::pattern
    const char* zh;
    const char* en;
};

// Pattern `number` (1-8); nullptr for any other number.
const Pattern* find(int number);

// The generator pattern the scaler is given for image value `number`
// (c331_manage::c331_SetPattern: program + 1, 0 off). A number beyond the
// eight selects the generator's own program number − 1, as the PC tool may.
int generatorPattern(int number);

}  // namespace TestPatterns
