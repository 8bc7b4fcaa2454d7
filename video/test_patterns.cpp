/*
 * Maps the panel's pattern numbers 1-8 onto one table of generator programs and captions. find
 * indexes it one-based, and generatorPattern turns a number into the scaler's value.
 */
#include "video/test_patterns.h"

#include <cstddef>

#include "hal/chips/c331_regs.h"

namespace TestPatterns {

namespace {
namespace program = c331reg::pattern;

// In the page's order.
constexpr std::array<Pattern, kCount> kPatterns = {{
    {program::kRed, "红色", "Red"},
    {program::kGreen, "绿色", "Green"},
    {program::kBlue, "蓝色", "Blue"},
    {program::kWhite, "白色", "White"},
    {program::kVerticalLines, "竖线", "Vertical line"},
    {program::kHorizontalLines, "横线", "Horizontal line"},
    {program::kBlack, "黑色", "Black"},
    {program::kColourBars, "色带", "Colour bar"},
}};
}  // namespace

const Pattern* find(int number) {
    return number >= 1 && number <= kCount ? &kPatterns[static_cast<size_t>(number - 1)] : nullptr;
}

int generatorPattern(int number) {
    // Number 1 reads kPatterns[0] and gives program::kRed + 1.
    if (const Pattern* p = find(number)) return p->program + 1;
    // 0 and any number above 8 come back unchanged, so 0 stays 0.
    return number;
}

}  // namespace TestPatterns
