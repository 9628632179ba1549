/*
 * Checks how a compositing program's text is taken apart, and how the engine decides whether a
 * step with two operands needs to run at all. A program is a row of steps between bars:
 * TakeNextStep cuts them off one by one, ClassifyStep sorts a step by its first word, and separate
 * parsers read the arguments of operator, stretch and colour steps. The larger tests walk a table
 * of cases and print the step's text or the row's index on failure. No engine or picture is
 * involved, so operands are merely addresses of local variables.
 */
#include "engine/composite/program/CompositingProgram.h"

#include <gtest/gtest.h>

namespace Kestrine {
namespace {

// TakeNextStep eats the program it is given and returns false once no step is left, so the loop
// works on a copy and collects the steps in order.
std::vector<std::string> Steps(const char* text)
{
    CUlString program = text, step;
    std::vector<std::string> steps;
    while (TakeNextStep(program, step))
        steps.emplace_back(step.View());
    return steps;
}

TEST(CompositingProgram, SeparatorsAtTheEndsOrDoubledMakeNoEmptySteps)
{
    const std::vector<std::string> expected = {"buffer", "*grading7", "*fade 0.5"};
    for (const char* text : {"buffer|*grading7|*fade 0.5", "||buffer|*grading7||*fade 0.5|",
                             "|buffer|||*grading7|*fade 0.5||"})
        EXPECT_EQ(Steps(text), expected) << text;
    EXPECT_TRUE(Steps("|||").empty());
}

TEST(CompositingProgram, StepsAreKnownByTheirFirstWordWithoutCase)
{
    const struct
    {
        const char* step;
        EStepKind kind;
        EBuiltInStep word;
    } cases[] = {
        {"?", EStepKind::Placeholder, {}},
        {"??", EStepKind::Source, {}},
        {"buffer", EStepKind::Source, {}},
        {"*mask12", EStepKind::BuiltIn, EBuiltInStep::Mask},
        {"*PUSHED", EStepKind::BuiltIn, EBuiltInStep::Push},
        {"*pop", EStepKind::BuiltIn, EBuiltInStep::Pop},
        {"*FlipV", EStepKind::BuiltIn, EBuiltInStep::Flip},
        {"*panscan3", EStepKind::BuiltIn, EBuiltInStep::PanScan},
        {"*xform3", EStepKind::BuiltIn, EBuiltInStep::Transform},
        {"*opxform", EStepKind::BuiltIn, EBuiltInStep::OperandTransform},
        {"*stretchleftH 0.5", EStepKind::BuiltIn, EBuiltInStep::Stretch},
        {"*rgb1,0,0,1", EStepKind::BuiltIn, EBuiltInStep::Colour},
        {"*fwindow4", EStepKind::BuiltIn, EBuiltInStep::FloatingWindow},
        {"*grading5", EStepKind::Operator, {}},
        {"*over", EStepKind::Operator, {}},
        {"*pu", EStepKind::Operator, {}},
    };
    for (const auto& c : cases) {
        const SClassifiedStep kind = ClassifyStep(c.step);
        EXPECT_EQ(kind.kind, c.kind) << c.step;
        // Rows of the other kinds hold a value-initialised word that stands for nothing, so the
        // word is compared for built-ins alone.
        if (c.kind == EStepKind::BuiltIn) {
            EXPECT_EQ(kind.builtIn, c.word) << c.step;
        }
    }
    // The set of built-in words is an argument. With the GPU set "*flip" is no longer built in and
    // becomes an operator to look up by name, whereas "*pop" stays built in.
    EXPECT_EQ(ClassifyStep("*flip", kGpuBuiltInSteps).kind, EStepKind::Operator);
    EXPECT_EQ(ClassifyStep("*pop", kGpuBuiltInSteps).kind, EStepKind::BuiltIn);
}

TEST(CompositingProgram, OperatorStepsGiveNameForceAndAmount)
{
    // An amount counts only if the whole rest of the step is a number: "0.5x" gives 0, not 0.5,
    // just like "abc" or no amount. The "!" is cut from the name and reported as forced, so
    // "*over!  1e3" yields "*over", true and 1000.
    const struct
    {
        const char* step;
        const char* name;
        bool forced;
        double amount;
    } cases[] = {
        {"*fade 0.25", "*fade", false, 0.25},     {"*fade", "*fade", false, 0},
        {"*fade abc", "*fade", false, 0},         {"*over!  1e3", "*over", true, 1000},
        {"  *fade   -2.5", "*fade", false, -2.5}, {"*fade 0.5x", "*fade", false, 0},
    };
    for (const auto& c : cases) {
        const SOperatorStep parsed = ParseOperatorStep(c.step);
        EXPECT_EQ(parsed.name.View(), c.name) << c.step;
        EXPECT_EQ(parsed.forced, c.forced) << c.step;
        EXPECT_DOUBLE_EQ(parsed.amount, c.amount) << c.step;
    }
}

TEST(CompositingProgram, StretchStepsNeedASideWordABlankAndAValueInZeroToOne)
{
    // The H after the side word is what sets fullExtent; the bottom case below has none and leaves
    // it false. That case also shows that 1 itself is still in range.
    const auto left = ParseStretchStep("*stretchleftH 0.5");
    ASSERT_TRUE(left);
    EXPECT_EQ(left->side, EStretchSide::Left);
    EXPECT_TRUE(left->fullExtent);
    EXPECT_DOUBLE_EQ(left->value, 0.5);
    const auto bottom = ParseStretchStep("*STRETCHBottom 1");
    ASSERT_TRUE(bottom);
    EXPECT_EQ(bottom->side, EStretchSide::Bottom);
    EXPECT_FALSE(bottom->fullExtent);
    // These fail in turn for a blank before the side, a value above 1, no value, an unknown side,
    // a value that is no number and a value below 0.
    for (const char* bad : {"*stretch left 0.5", "*stretchleft 1.5", "*stretchleft",
                            "*stretchup 0.5", "*stretchleft x", "*stretchleft -0.1"})
        EXPECT_FALSE(ParseStretchStep(bad)) << bad;
}

TEST(CompositingProgram, AColourValueThatDoesNotParseRepeatsTheOneBeforeIt)
{
    using Colour = std::array<float, 4>;
    EXPECT_EQ(ParseColourStep("*rgb1,0,0,1"), (Colour{1, 0, 0, 1}));
    // The x does not parse, so the third value repeats the 0.25 before it. Values missing at the
    // end are filled in the same way, which is why "*rgb0.2" gives 0.2 four times.
    EXPECT_EQ(ParseColourStep("*rgb 0.5, 0.25,x,1"), (Colour{0.5f, 0.25f, 0.25f, 1}));
    EXPECT_EQ(ParseColourStep("*rgb0.2"), (Colour{0.2f, 0.2f, 0.2f, 0.2f}));
    // Nothing stands before the first value, so a bad one becomes 0; the 1 after it then fills the
    // last two places.
    EXPECT_EQ(ParseColourStep("*rgbx,1"), (Colour{0, 1, 1, 1}));
}

TEST(CompositingProgram, ReadoutStepsAreRemovedWhateverTheirCase)
{
    // The readout with an argument goes as a whole, and a bar goes with each removed step, so the
    // steps left are still parted by one bar.
    CUlString program = "buffer|*READOUT|*grading3|*readout 1|*lut";
    RemoveReadoutSteps(program);
    EXPECT_EQ(program.View(), "buffer|*grading3|*lut");
}

TEST(CompositingProgram, TwoOperandsThatWouldMeetThemselvesAreSkipped)
{
    // Four variables of equal value, because it is their addresses that tell operands and
    // operators apart.
    const int a = 0, b = 0, noop = 0, grade = 0;
    // An array cannot have length zero, so this one holds a dummy element and is passed below with
    // a count of 0.
    const void* none[] = {nullptr};
    const void* onlyNoop[] = {&noop};
    const void* graded[] = {&grade};
    const double zero[] = {0}, half[] = {0.5};
    const auto entry = [](const void* operand, std::span<const void* const> ops,
                          std::span<const double> amounts) {
        return SEntryView{operand, ops, amounts};
    };
    const SEntryView plainA = entry(&a, {none, 0}, {}), plainB = entry(&b, {none, 0}, {});
    const SEntryView placeholder = entry(nullptr, {none, 0}, {});
    const SEntryView noopA = entry(&a, onlyNoop, zero), gradedA = entry(&a, graded, half);
    const SEntryView gradedOtherAmount = entry(&a, graded, zero);
    // Equal entries drop the top one, even when forced. If they differ just by the no-op, the
    // entry that carries it is dropped, but forcing makes that difference count and the step runs.
    // Amounts are part of the comparison: the same operator with 0.5 and with 0 gives two
    // different pictures, so the step runs. A placeholder is dropped in favour of the other
    // operand.
    const struct
    {
        SEntryView top, second;
        bool forced;
        ETwoOperandChoice choice;
    } cases[] = {
        {plainA, plainB, false, ETwoOperandChoice::Run},
        {placeholder, plainB, false, ETwoOperandChoice::DropTop},
        {plainA, placeholder, false, ETwoOperandChoice::DropSecond},
        {placeholder, placeholder, true, ETwoOperandChoice::DropTop},
        {plainA, plainA, false, ETwoOperandChoice::DropTop},
        {plainA, plainA, true, ETwoOperandChoice::DropTop},
        {plainA, noopA, false, ETwoOperandChoice::DropSecond},
        {noopA, plainA, false, ETwoOperandChoice::DropTop},
        {plainA, noopA, true, ETwoOperandChoice::Run},
        {gradedA, gradedA, false, ETwoOperandChoice::DropTop},
        {gradedA, gradedOtherAmount, false, ETwoOperandChoice::Run},
        {gradedA, plainA, false, ETwoOperandChoice::Run},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseTwoOperandRun(c.top, c.second, c.forced, &noop), c.choice) << &c - cases;
}

} // namespace
} // namespace Kestrine
