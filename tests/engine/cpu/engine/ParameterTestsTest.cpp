/*
 * Checks how a script's variables are compared with expected values, component by component under
 * names such as "gain.x". Each test fills a parser with variables and then asks whether one
 * scalar, a vector or a low, mid and high triple differs. Two rules run through the cases: a
 * difference of 5e-10 counts as equal and one of 2e-9 does not, and a name with no components at
 * all matches anything, while a partly defined vector reads its absent parts as 0.
 */
#include "engine/composite/layers/ParameterTests.h"
#include "engine/script/language/CUlScriptParser.h"

#include <gtest/gtest.h>

namespace Kestrine {
namespace {

TEST(ParameterTests, AComponentDiffersBeyondTheRestToleranceAndMissingOnesMatch)
{
    CUlScriptParser variables;
    variables.DefineVariable("gain.x", nullptr, 1 + 5e-10);
    variables.DefineVariable("gain.y", nullptr, 1);
    variables.DefineVariable("gain.z", nullptr, 1);
    variables.DefineVariable("tint.x", nullptr, 0.5);
    variables.DefineVariable("tint.y", nullptr, 0.5);
    variables.DefineVariable("tint.z", nullptr, 0.5 + 2e-9);
    variables.DefineVariable("lift.x", nullptr, 0.25);
    EXPECT_FALSE(ParameterDiffers(variables, "gain", 1));
    EXPECT_TRUE(ParameterDiffers(variables, "gain", 1.1));
    EXPECT_FALSE(ParameterDiffers(variables, "missing", 3)) << "a missing component matches";
    // x and y match exactly, so the 2e-9 in z alone has to decide.
    EXPECT_TRUE(ParameterDiffers3(variables, "tint", 0.5, 0.5, 0.5));
    EXPECT_FALSE(ParameterDiffers3(variables, "missing", 0.25, 7, 9));
    EXPECT_TRUE(ParameterDiffers3(variables, "lift", 0.25, 7, 9)) << "a vector's other parts are 0";
    // "gain" has no w, so it reads as 0: an expected 0 matches and an expected 1 does not.
    EXPECT_FALSE(ParameterDiffers4(variables, "gain", 1, 1, 1, 0));
    EXPECT_TRUE(ParameterDiffers4(variables, "gain", 1, 1, 1, 1));
    // Grey means equal components within the same tolerance, so the 5e-10 in gain.x is overlooked.
    EXPECT_FALSE(ParameterNotGrey(variables, "gain"));
    EXPECT_TRUE(ParameterNotGrey(variables, "tint"));
    EXPECT_TRUE(ParameterNotGrey(variables, "lift")) << "missing components read as 0";
    EXPECT_FALSE(ParameterNotGrey(variables, "missing"));
}

TEST(ParameterTests, ThreeRangesDifferWhenAnyOfLowMidAndHighDisagree)
{
    CUlScriptParser variables;
    // "offsetHigh" is left out and "gamma" has no variables at all, which gives one partly defined
    // triple and one wholly absent.
    for (const char* range : {"gainLow", "gainMid", "gainHigh", "offsetLow", "offsetMid"})
        for (const char component : {'x', 'y', 'z'})
            variables.DefineVariable(fmt::format("{}.{}", range, component), nullptr, 0.5);
    EXPECT_FALSE(ParameterLMHDiffers(variables, "gain"));
    EXPECT_TRUE(ParameterLMHDiffers(variables, "offset")) << "a missing high reads as 0";
    EXPECT_FALSE(ParameterLMHDiffers(variables, "gamma"));
    // One component of one range, moved just past the tolerance, is enough.
    variables.SetVariable("gainHigh.z", 0.5 + 2e-9);
    EXPECT_TRUE(ParameterLMHDiffers(variables, "gain"));
}

} // namespace
} // namespace Kestrine
