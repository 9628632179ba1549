// Reading the text of a compositing program: steps separated by "|", each a placeholder, a source
// name, a built-in word or an operator with an amount. Both renderers read programs with this; what
// a step does is theirs.
#pragma once

#include "engine/foundation/text/CUlString.h"

#include <array>
#include <optional>
#include <span>

namespace Kestrine {

enum class EStepKind
{
    Placeholder,
    Source,
    BuiltIn,
    Operator,
};

/// In the order in which a step is matched against them.
enum class EBuiltInStep
{
    Mask,
    Push,
    Pop,
    Flip,
    PanScan,
    Transform,
    OperandTransform,
    Stretch,
    Colour,
    FloatingWindow,
};

/// The CPU engine knows every word; the GPU engine only the first three.
inline constexpr size_t kAllBuiltInSteps = 10;
inline constexpr size_t kGpuBuiltInSteps = 3;

struct SClassifiedStep
{
    EStepKind kind;
    EBuiltInStep builtIn = EBuiltInStep::Mask; ///< For EStepKind::BuiltIn
};

/// The words are prefixes, compared without case: "*pushed" is "*push". `wordCount` limits the
/// table to its first entries.
SClassifiedStep ClassifyStep(std::string_view step, size_t wordCount = kAllBuiltInSteps);

/// Takes the next step off the front of `program`; false when none is left. Leading and repeated
/// separators make no empty steps.
bool TakeNextStep(CUlString& program, CUlString& step);

struct SOperatorStep
{
    CUlString name;
    bool forced = false; ///< The name ended in '!', which is removed.
    /// 0 when missing or not a number. A step that writes none wants no strength, so 0 is kept.
    double amount = 0;
};

SOperatorStep ParseOperatorStep(const CUlString& step);

enum class EStretchSide
{
    Left,
    Top,
    Right,
    Bottom,
};

struct SStretchStep
{
    EStretchSide side;
    bool fullExtent; ///< The side word ended in "H": stretch over the whole width or height.
    double value;    ///< 0..1
};

/// "*stretchleftH 0.5" and the like; nothing for a bad side word or value.
std::optional<SStretchStep> ParseStretchStep(std::string_view step);

/// "*rgb" and four values separated by ",". A value that does not parse keeps the one before it;
/// the first falls back to 0.
std::array<float, 4> ParseColourStep(std::string_view step);

/// Removes every "*readout" step, compared without case.
void RemoveReadoutSteps(CUlString& program);

/// Whether two deferred amounts are the same.
inline bool AmountsEqual(double a, double b)
{
    return a - b <= 1e-9 && b - a <= 1e-9;
}

/// What a two-operand operator does with the top two stack entries before it runs. `Deferred`
/// is a list of (operator, amount) pairs with `IsNoop`.
enum class ETwoOperandChoice
{
    Run,
    DropTop,
    DropSecond,
};

struct SEntryView
{
    const void* operand; ///< null for a placeholder
    /// The operators deferred on the entry, and their amounts, in order.
    std::span<const void* const> operators;
    std::span<const double> amounts;
};

/// `noop` is the registry's "*noop". Entries that share an operand with the same deferred work
/// would combine a picture with itself, so the step is skipped.
ETwoOperandChoice ChooseTwoOperandRun(const SEntryView& top, const SEntryView& second, bool forced,
                                      const void* noop);

} // namespace Kestrine
