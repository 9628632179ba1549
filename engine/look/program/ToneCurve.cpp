/*
 * Samples the tone controls into a curve from 0 to 1, one entry per grey level. Each control first
 * becomes a slope or a power for which 1 means no change, and stages at 1 are skipped. An entry
 * then passes through exposure, highlights, shadows, whites and blacks in that order, each stage
 * bending the result of the one before.
 */
#include "engine/look/program/ToneCurve.h"

#include "engine/script/curves/KneeCurves.h"

#include <cmath>

namespace Kestrine {
namespace {

constexpr double kPercent = 0.01;

bool IsActive(double factor)
{
    return std::abs(factor - 1) > 1e-9;
}

/// A gain with a soft shoulder, and a power that keeps the mid tones from running ahead of it.
struct SExposure
{
    explicit SExposure(double stops)
    {
        // Five stops make the amount 1, so the slope is 2^1.55, about 2.93, and the power 2^-1.5,
        // about 0.35. At 0 both are exactly 1. The split by sign also keeps the roots off negative
        // numbers.
        const double amount = stops / 5;
        slope = std::exp2(amount < 0 ? -4.05 * amount * amount : 1.55 * std::sqrt(amount));
        power = std::exp2(amount < 0 ? 1.4 * std::sqrt(-amount) : -1.5 * std::pow(amount, 1.2));
    }

    double Apply(double x) const
    {
        return LinearToGamma22(SoftKneeCurve(std::pow(Gamma22ToLinear(x), power), slope, 0, false));
    }

    double slope;
    double power;
};

/// Bends the upper range, and leaves white in place.
double BendHighlights(double x, double slope)
{
    constexpr double kFalloff = 8;
    return x +
           SoftKneeCurve(1 - x, kFalloff, 0, false) * (SoftKneeCurve(x, slope, 0, true) - x) * x;
}

double BendWhites(double x, double slope)
{
    constexpr double kKnee = 0.9;
    return x + (SoftKneeCurve(x, slope, kKnee, true) - x) * x;
}

double GetWhitesSlope(double percent)
{
    // 100 gives 1.4^1 = 1.4, -100 gives 1.2^-1, about 0.83, and 0 gives exactly 1.
    return std::pow(1.3 + 0.1 * kPercent * percent, kPercent * percent);
}

} // namespace

void BuildToneCurve(double exposure, double highlights, double shadows, double whites,
                    double blacks, std::span<float, kToneCurveSize> curve)
{
    const SExposure gain(exposure);
    // Shadows and blacks are highlights and whites of the negative picture.
    const double highlightSlope = std::exp2(highlights * kPercent);
    const double shadowSlope = std::exp2(-shadows * kPercent);
    const double whiteSlope = GetWhitesSlope(whites);
    const double blackSlope = GetWhitesSlope(-blacks);

    curve[0] = 0;
    // Black stays at 0, so the loop starts at 1. Entry 51 begins as 51 / 255 = 0.2 and keeps that
    // value while all controls are neutral.
    for (size_t i = 1; i < curve.size(); ++i) {
        double x = static_cast<double>(i) / (curve.size() - 1);
        if (IsActive(gain.power) || IsActive(gain.slope))
            x = gain.Apply(x);
        if (IsActive(highlightSlope))
            x = BendHighlights(x, highlightSlope);
        if (IsActive(shadowSlope))
            x = 1 - BendHighlights(1 - x, shadowSlope);
        if (IsActive(whiteSlope))
            x = BendWhites(x, whiteSlope);
        if (IsActive(blackSlope))
            x = 1 - BendWhites(1 - x, blackSlope);
        curve[i] = static_cast<float>(x);
    }
}

} // namespace Kestrine
