// The lookup functions that give red, green and blue each a curve of its own.
#include "engine/foundation/geometry/Vectors.h"
#include "engine/script/curves/KneeCurves.h"
#include "engine/script/language/CUlScriptParser.h"
#include "engine/script/lookup/LookupFunctions.h"

#include <algorithm>

namespace {

constexpr size_t kChannels = 3;
/// A tint whose channels are closer than this is grey.
constexpr double kLeastSpread = 1e-6;

/// Sends a linear value through a knee for each channel. The channels then keep the tint's own
/// proportions between the lowest and the highest, so that the hue is the same at every level.
CUlVector3 ApplyTint(double linear, const CUlVector3& tint, double knee)
{
    // Only the lowest and highest results of the knees survive; the channel between them is placed
    // afresh. With a tint of 1.0, 0.75, 0.5 and toned values from 0.2 to 0.6, the middle channel
    // becomes 0.25 / 0.5 * 0.4 + 0.2 = 0.4.
    CUlVector3 toned;
    for (size_t c = 0; c < kChannels; ++c)
        toned[c] = SoftKneeCurve(linear, tint[c], knee, true);
    // This form of minmax returns copies, so the loop below can overwrite the channels without
    // shifting its own limits.
    const auto [tintMin, tintMax] = std::ranges::minmax(tint);
    const auto [tonedMin, tonedMax] = std::ranges::minmax(toned);
    // A grey tint has no proportions to keep and would make the divisor zero, so its toned values
    // stand.
    if (tintMax - tintMin > kLeastSpread) {
        for (size_t c = 0; c < kChannels; ++c)
            toned[c] = (tint[c] - tintMin) / (tintMax - tintMin) * (tonedMax - tonedMin) + tonedMin;
    }
    return toned;
}

/// The three wheels' values for one channel; 0 is neutral.
struct SWheels
{
    double WithKnees(double x, double liftKnee, double gainKnee, bool soft) const
    {
        // Lift acts on the mirrored value, so it moves the dark end. The order is lift, gain, then
        // gamma through Bend, all on encoded values; only the result is linear.
        const double lifted = 1.0 - SoftKneeCurve(1.0 - x, 1.0 - lift, liftKnee, soft);
        const double gained = SoftKneeCurve(lifted, gain + 1.0, gainKnee, soft);
        return Gamma22ToLinear(Bend(gained));
    }

    double InHighRange(double x) const
    {
        // Lift is a straight line that holds white: a lift of 0.2 takes 0 to 0.2 and leaves 1 at
        // 1. Unlike in WithKnees, gamma comes before gain here, so the gain can carry the result
        // past 1.
        const double gained = Bend(1.0 - (1.0 - lift) * (1.0 - x)) * (gain + 1.0);
        // A negative lift can push dark values below 0, where a fractional power would give NaN.
        return gained > 0.0 ? std::pow(gained, kDisplayGamma) : 0.0;
    }

    double Bend(double x) const { return 1.0 - SoftKneeCurve(1.0 - x, 1.0 - gamma, 0.0, true); }

    // Compute fills these fields by position, so their order must stay lift, gamma, gain.
    double lift;
    double gamma;
    double gain;
};

} // namespace

void CUlShaderLookupTable::CSplitToningFunction::Compute(float* table, const Parameters*,
                                                         const CUlString&) const
{
    // The order is that of the variables in the template; the last entry is their count, which
    // HasVariables checks before a value is read.
    enum
    {
        kBalance,
        kShadows,
        kHighlights,
        kShadowsKnee,
        kHighlightsKnee,
        kShadowsStrength,
        kHighlightsStrength,
        kVariables
    };
    if (!HasVariables(kVariables))
        return;
    CUlVector3 shadowTint;
    CUlVector3 highlightTint;
    for (size_t c = 0; c < kChannels; ++c) {
        // The strength fades the tint towards 1, which is neutral: 0.6 at strength 0.5 becomes
        // -0.4 * 0.5 + 1 = 0.8.
        shadowTint[c] = (Value(kShadows, c) - 1.0) * Value(kShadowsStrength) + 1.0;
        highlightTint[c] = (Value(kHighlights, c) - 1.0) * Value(kHighlightsStrength) + 1.0;
    }
    for (uint32_t i = 0; i <= kLast; ++i) {
        const double linear = Gamma22ToLinear(Input(i));
        const CUlVector3 shadow = ApplyTint(linear, shadowTint, Value(kShadowsKnee));
        const CUlVector3 highlight = ApplyTint(linear, highlightTint, Value(kHighlightsKnee));
        // The weight comes from the encoded input, not the linear one. An exponent of 2 gives the
        // highlights a share of 0.25 at input 0.5, so a higher exponent keeps the shadow colour
        // further up.
        const double weight = std::pow(Input(i), Value(kBalance));
        for (size_t c = 0; c < kChannels; ++c)
            Column(table, c)[i] = LerpClamped(shadow[c], highlight[c], weight);
    }
}

void CUlShaderLookupTable::CWheelsFunction::Compute(float* table, const Parameters*,
                                                    const CUlString&) const
{
    enum
    {
        kMode,
        kLift,
        kGamma,
        kGain,
        kLiftKnee,
        kGainKnee,
        kSoft,
        kVariables
    };
    if (!HasVariables(kVariables))
        return;
    const bool highRange = IsHighRange();
    const bool soft = Differs(Value(kSoft), 0.0);
    for (size_t c = 0; c < kChannels; ++c) {
        const SWheels wheels{Value(kLift, c), Value(kGamma, c), Value(kGain, c)};
        for (uint32_t i = 0; i <= kLast; ++i) {
            // The knees and the soft flag count only outside high range.
            Column(table, c)[i] =
                highRange ? wheels.InHighRange(Input(i))
                          : wheels.WithKnees(Input(i), Value(kLiftKnee), Value(kGainKnee), soft);
        }
    }
}

// Describes each curve's ends as a line, gain times input plus offset. It reads the entries that
// Compute wrote, so the table must be filled first.
void CUlShaderLookupTable::CWheelsFunction::WriteRange(const float* table,
                                                       CUlScriptParser* script) const
{
    if (!HasVariables(1))
        return;
    const bool highRange = IsHighRange();
    const double firstStep = Gamma22ToLinear(Input(1));
    const double lastStep = 1.0 - Gamma22ToLinear(Input(kLast - 1));
    size_t cell = 0;
    for (const CUlString suffix : {".x", ".y", ".z"}) {
        const auto curve = Column(table, cell++);
        const double minGain = highRange ? (curve[1] - curve[0]) / firstStep : 1.0;
        const double maxGain = highRange ? (curve[kLast] - curve[kLast - 1]) / lastStep : 1.0;
        script->SetVariable("WheelsMinGain" + suffix, minGain);
        script->SetVariable("WheelsMinOffset" + suffix, highRange ? 0.0f : curve[0]);
        script->SetVariable("WheelsMaxGain" + suffix, maxGain);
        // Both forms make the line meet the last entry at input 1. In high range, an entry of 1.5
        // with an end slope of 2 gives an offset of -0.5, and 2 - 0.5 is 1.5 again.
        script->SetVariable("WheelsMaxOffset" + suffix,
                            highRange ? curve[kLast] - maxGain : curve[kLast] - 1.0f);
    }
}
