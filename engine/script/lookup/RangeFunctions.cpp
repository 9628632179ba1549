// The lookup functions that weigh how far a value belongs to a range.
#include "engine/script/curves/KneeCurves.h"
#include "engine/script/lookup/LookupFunctions.h"

namespace {

constexpr double kFullCircle = 360.0;
constexpr double kNoWidth = 1e-9;
/// Stands in for the slope of a ramp that has no width.
constexpr double kSteepestRamp = 10000.0;

/// 1 up to `range`, then falling to 0 over `softness`.
double RangeWeight(double range, double softness, double distance)
{
    const double reach = softness + range;
    if (reach <= kNoWidth || reach - distance <= kNoWidth)
        return 0.0;
    return softness <= kNoWidth ? 1.0 : std::min((reach - distance) / softness, 1.0);
}

double HueDistance(double a, double b)
{
    const double distance = std::abs(a - b);
    return distance > kFullCircle / 2 ? std::abs(distance - kFullCircle) : distance;
}

} // namespace

void CUlShaderLookupTable::CHLSRangeFunction::Compute(float* table, const Parameters*,
                                                      const CUlString&) const
{
    enum
    {
        kEnable,
        kCentre,
        kRange,
        kTolerance,
        kVariables
    };
    constexpr size_t kHue = 0;
    if (!HasVariables(kVariables))
        return;
    for (size_t axis = 0; axis < 3; ++axis) {
        const bool enabled = Differs(Value(kEnable, axis), 0.0);
        const double centre = Value(kCentre, axis);
        for (uint32_t i = 0; i <= kLast; ++i) {
            // These columns are read by texel, so each entry stands for the middle of its step.
            const double x = (i + 0.5) / kWidth;
            const double distance =
                axis == kHue ? HueDistance(x * kFullCircle, centre) : std::abs(x - centre);
            Column(table, axis)[i] =
                enabled ? RangeWeight(Value(kRange, axis), Value(kTolerance, axis), distance) : 1.0;
        }
    }
}

void CUlShaderLookupTable::CLowMidHighFunction::Compute(float* table, const Parameters*,
                                                        const CUlString&) const
{
    enum
    {
        kLowEnd,
        kHighStart,
        kVariables
    };
    if (!HasVariables(kVariables))
        return;
    const auto rampSlope = [](double width) {
        return width > 1.0 / kSteepestRamp ? 1.0 / width : kSteepestRamp;
    };
    const double lowSlope = rampSlope(Value(kLowEnd));
    const double highSlope = rampSlope(1.0 - Value(kHighStart));
    for (uint32_t i = 0; i <= kLast; ++i) {
        const float low = Clamp01(1.0 - Input(i) * lowSlope);
        const float high = Clamp01(Input(i) - Value(kHighStart)) * highSlope;
        Column(table, 0)[i] = low;
        Column(table, 2)[i] = high;
        Column(table, 1)[i] = (1.0f - low) - high;
    }
}
