// The "Lookup" expression, with one curve for each channel:
//
//     Lookup(image, JSplineV(x, 1, 0@0, 1@1), Linear(0, 0@0, 1@1), Hermite(0, (0, 50, 50)@0), ...)
#include "engine/look/lut/transformation/CurveFormats.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace CurveFormats {
namespace {

using EInterpolation = CUlAnimation::EInterpolation;
using EExtrapolation = CUlAnimation::EExtrapolation;

constexpr size_t npos = std::string_view::npos;
/// Angles are given in hundredths of a right angle.
constexpr double kRightAngle = 100.0;

/// Takes the text up to and including the first delimiter, and returns what stood before it.
std::optional<std::string_view> TakeThrough(std::string_view& text, char delimiter)
{
    const size_t end = text.find(delimiter);
    if (end == npos)
        return std::nullopt;
    const std::string_view item = TrimmedView(text.substr(0, end));
    text.remove_prefix(end + 1);
    return item;
}

// Takes the optional as it comes from TakeThrough, so a missing delimiter counts as a failed
// number.
bool ReadNumber(std::optional<std::string_view> text, double& number)
{
    return text && CUlString(TrimmedView(*text)).ToDouble(number);
}

// The spline names match in any case, while Hermite, Linear and Step must be spelled exactly so.
std::optional<EInterpolation> FindInterpolation(std::string_view name)
{
    if (EqualIgnoringCase(name, "CSpline") || EqualIgnoringCase(name, "NSpline"))
        return EInterpolation::FiniteDiff;
    if (EqualIgnoringCase(name, "JSpline"))
        return EInterpolation::NonOvershoot;
    if (name == "Hermite")
        return EInterpolation::Hermite;
    if (name == "Linear")
        return EInterpolation::Linear;
    if (name == "Step")
        return EInterpolation::Step;
    return std::nullopt;
}

/// Reads everything before the keys, and gives the curve that they go into.
std::optional<CUlAnimation> ParseCurveHead(std::string_view& text)
{
    std::string_view name = TakeThrough(text, '(').value_or("");
    // None of the known names ends in V, so the letter can be cut off as a suffix: "JSplineV(x, 1,
    // ..." becomes JSpline, and "x," is dropped.
    if (name.ends_with('V') || name.ends_with('v')) {
        name.remove_suffix(1);
        TakeThrough(text, ','); // the variable that the curve is a function of
    }
    const std::optional<EInterpolation> interpolation = FindInterpolation(name);
    // The curve states its extrapolation as the enum's number, and the upper limit keeps the cast
    // from going beyond Offset.
    uint32_t extrapolation = 0;
    if (!interpolation ||
        !CUlString(TakeThrough(text, ',').value_or(""))
             .ToUInt(extrapolation, 0, static_cast<uint32_t>(EExtrapolation::Offset)))
        return std::nullopt;
    return CUlAnimation(*interpolation, static_cast<EExtrapolation>(extrapolation));
}

// Turns an angle into a slope: 50 is 45 degrees and gives 1. Past 100 the tangent would change
// sign, so that 150 gave -1, and the clamp prevents that.
double SlopeOf(double angle)
{
    return std::tan(std::clamp(angle, -kRightAngle, kRightAngle) / kRightAngle * std::numbers::pi /
                    2);
}

/// Reads "value@input", or "(value, in-angle, out-angle)@input", up to the "," or ")" behind it.
bool ParseKey(std::string_view& text, CUlAnimation& curve)
{
    // The parts are taken from left to right, each working on what the one before has left. The
    // comparisons with "" make sure that nothing stands before the "(" or between the ")" and the
    // "@".
    const bool hasSlopes = curve.GetInterpolation() == EInterpolation::Hermite;
    double value = 0, inAngle = 0, outAngle = 0, input = 0;
    const bool valueRead =
        hasSlopes ? TakeThrough(text, '(') == "" && ReadNumber(TakeThrough(text, ','), value) &&
                        ReadNumber(TakeThrough(text, ','), inAngle) &&
                        ReadNumber(TakeThrough(text, ')'), outAngle) && TakeThrough(text, '@') == ""
                  : ReadNumber(TakeThrough(text, '@'), value);
    const size_t end = text.find_first_of(",)");
    if (!valueRead || end == npos || !ReadNumber(text.substr(0, end), input))
        return false;
    // The "," or ")" stays in front, as ParseCurve reads from it whether another key follows.
    text.remove_prefix(end);

    const uint32_t key = curve.SetAnimationKey(value, input);
    if (key == CUlAnimation::kNoKey)
        return false;
    if (hasSlopes)
        curve.SetKeySlopes(key, SlopeOf(inAngle), SlopeOf(outAngle));
    return true;
}

bool ParseCurve(std::string_view& text, CUlAnimation& curve)
{
    std::optional<CUlAnimation> head = ParseCurveHead(text);
    if (!head)
        return false;
    // The head goes in first because ParseKey asks the curve whether its keys carry slopes.
    curve = std::move(*head);
    // From "0@0, 1@1)" the first pass leaves ", 1@1)" and goes on; the second finds ")" and ends.
    // A curve without a key fails.
    while (ParseKey(text, curve)) {
        const bool isLast = text.front() == ')';
        text.remove_prefix(1);
        if (isLast)
            return true;
    }
    return false;
}

} // namespace

std::optional<Curves> ReadLookupCurves(std::string_view text)
{
    constexpr std::string_view kKeyword = "Lookup";
    // What stands before the keyword is ignored, and its case must match.
    const size_t start = text.find(kKeyword);
    if (start == npos)
        return std::nullopt;
    text = TrimmedView(text.substr(start + kKeyword.size()));
    if (!text.starts_with('('))
        return std::nullopt;

    Curves curves;
    for (CUlAnimation& curve : curves) {
        // The first pass drops "(image," and the later ones the comma between two curves. All four
        // curves must be there; what follows the last is not read.
        if (!TakeThrough(text, ',') || !ParseCurve(text, curve))
            return std::nullopt;
    }
    return curves;
}

} // namespace CurveFormats
