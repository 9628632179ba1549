/*
 * Turns program text into steps and settles what a two-operand step does before it runs. The stack
 * machine takes a step off the text, classifies it, and only then has it parsed by the function
 * for its kind. Malformed text raises no error here: parsers return nothing or fall back to a
 * default value. No state is kept between calls.
 */
#include "engine/composite/program/CompositingProgram.h"

#include <algorithm>

namespace Kestrine {
namespace {

constexpr std::array<std::string_view, kAllBuiltInSteps> kBuiltInWords = {
    "*mask",  "*push",    "*pop",     "*flip", "*panscan",
    "*xform", "*opxform", "*stretch", "*rgb",  "*fwindow"};

constexpr std::array<std::string_view, 4> kStretchSides = {"left", "top", "right", "bottom"};

bool StartsWithWord(std::string_view text, std::string_view word)
{
    // The size test comes first because the comparison reads as many characters of the text as the
    // word has.
    return text.size() >= word.size() &&
           std::equal(word.begin(), word.end(), text.begin(), [](char a, char b) {
               // A negative char passed to tolower is undefined behaviour, hence the casts.
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

std::optional<double> ReadNumber(std::string_view text, double minimum, double maximum)
{
    double value = 0;
    if (text.empty() || !CUlString(text).ToDouble(value, minimum, maximum))
        return std::nullopt;
    return value;
}

} // namespace

SClassifiedStep ClassifyStep(std::string_view step, size_t wordCount)
{
    if (step == "?")
        return {EStepKind::Placeholder};
    if (step.empty() || step.front() != '*')
        return {EStepKind::Source};
    // Words past the limit fall through to Operator: with a count of 3, "*flip" is looked up as an
    // operator instead of a built-in.
    for (size_t i = 0; i < std::min(wordCount, kBuiltInWords.size()); ++i)
        if (StartsWithWord(step, kBuiltInWords[i]))
            return {EStepKind::BuiltIn, static_cast<EBuiltInStep>(i)};
    return {EStepKind::Operator};
}

bool TakeNextStep(CUlString& program, CUlString& step)
{
    return program.ExtractToken("|", step);
}

SOperatorStep ParseOperatorStep(const CUlString& step)
{
    SOperatorStep parsed;
    CUlString rest = step;
    rest.ExtractToken(" ", parsed.name);
    // "*mix! 0.5" gives the name "*mix", forced, with amount 0.5.
    if (parsed.name.GetLastChar() == '!') {
        parsed.forced = true;
        parsed.name.CutRight(1);
    }
    CUlString amount;
    if (rest.ExtractToken(" ", amount))
        parsed.amount = ReadNumber(amount, -DBL_MAX, DBL_MAX).value_or(0.0);
    return parsed;
}

std::optional<SStretchStep> ParseStretchStep(std::string_view step)
{
    step.remove_prefix(std::min(step.size(), kBuiltInWords[size_t(EBuiltInStep::Stretch)].size()));
    const size_t blank = step.find(' ');
    if (blank == std::string_view::npos)
        return std::nullopt;
    const std::string_view sideWord = step.substr(0, blank);
    const auto side = std::ranges::find_if(
        kStretchSides, [&](std::string_view word) { return StartsWithWord(sideWord, word); });
    const auto value = ReadNumber(step.substr(blank + 1), 0.0, 1.0);
    if (side == kStretchSides.end() || !value)
        return std::nullopt;
    // None of the four side words ends in "h", so a final one can only be the suffix: "leftH"
    // matches "left" and sets the flag.
    const bool full = !sideWord.empty() && (sideWord.back() == 'H' || sideWord.back() == 'h');
    return SStretchStep{static_cast<EStretchSide>(side - kStretchSides.begin()), full, *value};
}

std::array<float, 4> ParseColourStep(std::string_view step)
{
    step.remove_prefix(std::min(step.size(), kBuiltInWords[size_t(EBuiltInStep::Colour)].size()));
    std::array<float, 4> colour{};
    float previous = 0;
    for (float& channel : colour) {
        const size_t comma = std::min(step.find(','), step.size());
        const auto value = ReadNumber(step.substr(0, comma), -DBL_MAX, DBL_MAX);
        channel = value ? static_cast<float>(*value) : previous;
        previous = channel;
        // Without a comma the whole rest is used up, and later channels repeat the last value:
        // "*rgb0.2,0.5" gives 0.2, 0.5, 0.5, 0.5.
        step.remove_prefix(std::min(step.size(), comma + 1));
    }
    return colour;
}

void RemoveReadoutSteps(CUlString& program)
{
    // Taking steps consumes the program, so the kept ones are gathered apart and joined again with
    // single separators.
    CUlString kept, step;
    while (TakeNextStep(program, step))
        if (!StartsWithWord(step.View(), "*readout")) {
            if (!kept.IsEmpty())
                kept.Append("|");
            kept.Append(step.View());
        }
    program = kept;
}

ETwoOperandChoice ChooseTwoOperandRun(const SEntryView& top, const SEntryView& second, bool forced,
                                      const void* noop)
{
    // Different operands need no comparison of deferred work: a placeholder gives way to the other
    // entry, and two real pictures run.
    if (top.operand != second.operand) {
        if (!top.operand)
            return ETwoOperandChoice::DropTop;
        if (!second.operand)
            return ETwoOperandChoice::DropSecond;
        return ETwoOperandChoice::Run;
    }
    // Both are placeholders here, and one of them stays on the stack.
    if (!top.operand)
        return ETwoOperandChoice::DropTop;
    const auto onlyNoops = [noop](const SEntryView& entry) {
        // all_of holds for an empty list, so without the first test an entry with nothing deferred
        // would count as a no-op.
        return !entry.operators.empty() &&
               std::ranges::all_of(entry.operators, [noop](const void* op) { return op == noop; });
    };
    if (!forced && onlyNoops(top))
        return ETwoOperandChoice::DropTop;
    if (!forced && onlyNoops(second))
        return ETwoOperandChoice::DropSecond;
    // Forcing does not bypass this check. Two entries with nothing deferred also count as the
    // same, while one operator at 0.3 and at 0.7 differs and the step runs.
    if (top.operators.size() == second.operators.size()) {
        bool same = true;
        for (size_t i = 0; i < top.operators.size() && same; ++i)
            same = top.operators[i] == second.operators[i] &&
                   AmountsEqual(top.amounts[i], second.amounts[i]);
        if (same)
            return ETwoOperandChoice::DropTop;
    }
    return ETwoOperandChoice::Run;
}

} // namespace Kestrine
