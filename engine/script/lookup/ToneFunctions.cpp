// The lookup functions of exposure, contrast and the other tone controls.
#include "engine/script/curves/KneeCurves.h"
#include "engine/script/language/CUlScriptParser.h"
#include "engine/script/lookup/LookupFunctions.h"

namespace {

/// Smaller offsets are rounding noise.
constexpr double kLeastOffset = 1e-6;

// Contrast turns about the middle, 0.5. In high range the upper half is a straight line that may
// pass 1: one stop takes 0.75 to 0.25 * 2 + 0.5 = 1.0 and 1.0 to 1.5. The lower half uses the knee
// curve in both modes.
double ApplyContrast(double x, double stops, bool highRange)
{
    // Zero stops give slope 1, one stop gives 2 and minus one gives 0.5, so the slope is always
    // positive.
    const double slope = std::exp2(stops);
    return highRange && x >= 0.5 ? (x - 0.5) * slope + 0.5 : SymmetricKneeCurve(x, slope, 0.0);
}

double ToLinear(double value, bool highRange)
{
    // Values above 1 come from the straight part of ApplyContrast and take the plain display
    // power.
    return highRange && value > 1.0 ? std::pow(value, kDisplayGamma) : Gamma22ToLinear(value);
}

// The power is applied before the gain. In high range a bent value of 0.5 with a gain of 4 becomes
// 2; otherwise the gain is only the slope of a knee curve.
double ApplyExposure(double linear, double gain, double power, bool highRange)
{
    const double bent = std::pow(linear, power);
    return highRange ? bent * gain : SoftKneeCurve(bent, gain, 0.0, false);
}

// The four tone controls work on gamma-encoded values. Those of the dark end mirror the others.

/// `limit` is the slope at which the effect fades in, away from white.
double BendHighlights(double x, double slope, double limit)
{
    // The factor x makes the change vanish at black and grow towards white, so highlights move
    // while shadows hardly do.
    const double change = (SoftKneeCurve(x, slope, 0.0, true) - x) * x;
    return x + SoftKneeCurve(1.0 - x, limit, 0.0, false) * change;
}

double BendShadows(double x, double slope, double limit)
{
    // An input of 0.2 is treated as a highlight of 0.8; if that becomes 0.85, the shadow becomes
    // 0.15.
    return 1.0 - BendHighlights(1.0 - x, slope, limit);
}

double BendWhites(double x, double slope, double knee)
{
    // The change is again weighted by x, but without the fade near white. If the curve takes 0.5
    // to 0.9, the result is 0.5 + 0.4 * 0.5 = 0.7.
    return x + (SoftKneeCurve(x, slope, knee, true) - x) * x;
}

double BendBlacks(double x, double slope, double knee)
{
    return 1.0 - BendWhites(1.0 - x, slope, knee);
}

/// Where a function finds the variables of one tone control.
struct SToneControl
{
    // The four Bend functions share this signature so that one loop can run them all. The shape is
    // a limit for highlights and shadows, and a knee for whites and blacks.
    double (*bend)(double x, double slope, double shape);
    size_t slope;
    size_t shape;
    // CExposure2Function leaves this out of its table, which makes it 0, the position of the mode.
    // It must not be read there.
    size_t mix;
};

/// The gain and offset that have taken a linear input to `level`.
struct SGainOffset
{
    /// `mix` is the share of the step that goes into the gain; the rest is an offset.
    void StepTo(double next, double mix)
    {
        // No gain leads away from black.
        const bool black = level == 0.0;
        // After each step, gain times the first input plus offset equals the level. From 0.4 to
        // 0.6 with a mix of 0.5, added is 0.1 and ratio is 0.5 / 0.4 = 1.25, and 1.25 * 0.4 + 0.1
        // is 0.6.
        const double added = black ? next : (next - level) * (1.0 - mix);
        const double ratio = black ? 1.0 : (next - added) / level;
        gain *= ratio;
        // The new ratio applies to the whole earlier result, so the old offset has to be scaled
        // before the new part is added.
        offset = ratio * offset + added;
        level = next;
    }

    // Must stay the first field: a tone is started with the linear input alone, and gain and
    // offset begin neutral.
    double level;
    double gain = 1.0;
    double offset = 0.0;
};

void SetVector(CUlScriptParser& script, const CUlString& name, std::array<double, 4> value)
{
    size_t component = 0;
    for (const char* suffix : {".x", ".y", ".z", ".w"})
        script.SetVariable(name + suffix, value[component++]);
}

} // namespace

void CUlShaderLookupTable::CContrastFunction::Compute(float* table, const Parameters*,
                                                      const CUlString&) const
{
    enum
    {
        kMode,
        kContrast,
        kVariables
    };
    if (!HasVariables(kVariables))
        return;
    const bool highRange = IsHighRange();
    const auto gain = Column(table, 0);
    // The gain is a ratio of linear values. It has no meaning at input 0, so the loop starts at 1
    // and the first entry borrows its neighbour's gain.
    for (uint32_t i = 1; i <= kLast; ++i) {
        const double encoded = ApplyContrast(Input(i), Value(kContrast), highRange);
        gain[i] = ToLinear(encoded, highRange) / Gamma22ToLinear(Input(i));
    }
    gain[0] = gain[1];
}

void CUlShaderLookupTable::CContrastFunction::WriteRange(const float* table,
                                                         CUlScriptParser* script) const
{
    if (!HasVariables(1))
        return;
    // Passes on the gains at both ends of the table, so Compute must have run before.
    script->SetVariable("contrastMinMax.x", Column(table, 0)[0]);
    script->SetVariable("contrastMinMax.y", Column(table, 0)[kLast]);
}

// The two columns are independent: each starts from the plain input, and the tone column does not
// contain the exposure. They hold finished linear values, not gains.
void CUlShaderLookupTable::CExposure2Function::Compute(float* table, const Parameters*,
                                                       const CUlString&) const
{
    enum
    {
        kMode,
        kGain,
        kPower,
        kContrast,
        kShadows,
        kHighlights,
        kShadowsLimit,
        kHighlightsLimit,
        kBlacks,
        kWhites,
        kBlacksKnee,
        kWhitesKnee,
        kVariables
    };
    // The order matters, because each control bends the result of the one before: highlights,
    // shadows, whites, blacks.
    static constexpr SToneControl kControls[] = {{BendHighlights, kHighlights, kHighlightsLimit},
                                                 {BendShadows, kShadows, kShadowsLimit},
                                                 {BendWhites, kWhites, kWhitesKnee},
                                                 {BendBlacks, kBlacks, kBlacksKnee}};
    if (!HasVariables(kVariables))
        return;
    const bool highRange = IsHighRange();
    const bool exposes = Differs(Value(kGain), 1.0) || Differs(Value(kPower), 1.0);
    for (uint32_t i = 1; i <= kLast; ++i) {
        const double linear = Gamma22ToLinear(Input(i));
        Column(table, 0)[i] =
            exposes ? ApplyExposure(linear, Value(kGain), Value(kPower), highRange) : linear;

        double encoded = Input(i);
        if (Differs(Value(kContrast), 0.0))
            encoded = ApplyContrast(encoded, Value(kContrast), highRange);
        // Decided once, after contrast and before the controls, which mirror with 1 - x and expect
        // values up to 1. One stop of contrast in high range takes 0.9 to 1.3, and such a value
        // passes all four by.
        const bool inRange = encoded <= 1.0;
        for (const SToneControl& control : kControls) {
            if (inRange && Differs(Value(control.slope), 1.0))
                encoded = control.bend(encoded, Value(control.slope), Value(control.shape));
        }
        Column(table, 1)[i] = Gamma22ToLinear(encoded);
    }
    Column(table, 0)[0] = Column(table, 1)[0] = 0.0f;
}

void CUlShaderLookupTable::CExposure2Function::WriteRange(const float* table,
                                                          CUlScriptParser* script) const
{
    if (HasVariables(1))
        script->SetVariable("ExposureMax.x", IsHighRange() ? 1.0f : Column(table, 0)[kLast]);
}

// Columns 0 and 1 hold the gain and offset of the exposure, columns 2 and 3 those of the tone
// controls. Both pairs are worked out from the same linear input.
void CUlShaderLookupTable::CExposureFunction::Compute(float* table, const Parameters*,
                                                      const CUlString&) const
{
    enum
    {
        kMode,
        kGain,
        kPower,
        kMix,
        kContrast,
        kShadows,
        kHighlights,
        kShadowsLimit,
        kHighlightsLimit,
        kShadowsMix,
        kHighlightsMix,
        kBlacks,
        kWhites,
        kBlacksKnee,
        kWhitesKnee,
        kBlacksMix,
        kWhitesMix,
        kVariables
    };
    static constexpr SToneControl kControls[] = {
        {BendHighlights, kHighlights, kHighlightsLimit, kHighlightsMix},
        {BendShadows, kShadows, kShadowsLimit, kShadowsMix},
        {BendWhites, kWhites, kWhitesKnee, kWhitesMix},
        {BendBlacks, kBlacks, kBlacksKnee, kBlacksMix}};
    if (!HasVariables(kVariables))
        return;
    const bool highRange = IsHighRange();
    const bool exposes = Differs(Value(kGain), 1.0) || Differs(Value(kPower), 1.0);
    for (uint32_t i = 1; i <= kLast; ++i) {
        const double linear = Gamma22ToLinear(Input(i));
        const double exposed = ApplyExposure(linear, Value(kGain), Value(kPower), highRange);
        // The mix splits the whole exposed value here, not just the step as in StepTo. From 0.2 to
        // 0.4 with a mix of 0.75, the gain is 2 * 0.75 = 1.5 and the offset 0.25 * 0.4 = 0.1; 1.5
        // * 0.2 + 0.1 is 0.4.
        Column(table, 0)[i] = exposes ? exposed / linear * Value(kMix) : 1.0;
        Column(table, 1)[i] = exposes ? (1.0 - Value(kMix)) * exposed : 0.0;

        double encoded = LinearToGamma22(linear);
        SGainOffset tone{linear};
        if (Differs(Value(kContrast), 0.0)) {
            encoded = ApplyContrast(encoded, Value(kContrast), highRange);
            // A mix of 1 puts contrast wholly into the gain, so it adds no offset.
            tone.StepTo(ToLinear(encoded, highRange), 1.0);
        }
        const bool inRange = encoded <= 1.0;
        for (const SToneControl& control : kControls) {
            if (inRange && Differs(Value(control.slope), 1.0)) {
                encoded = control.bend(encoded, Value(control.slope), Value(control.shape));
                // The bending is done on encoded values, but the step is recorded in linear light,
                // where gain and offset apply.
                tone.StepTo(Gamma22ToLinear(encoded), Value(control.mix));
            }
        }
        Column(table, 2)[i] = tone.gain;
        Column(table, 3)[i] = std::abs(tone.offset) < kLeastOffset ? 0.0 : tone.offset;
    }
    // Each gain column is followed by its offset column. At black the gain repeats the next entry
    // and the offset is 0.
    for (const size_t gain : {0, 2}) {
        Column(table, gain)[0] = Column(table, gain)[1];
        Column(table, gain + 1)[0] = 0.0f;
    }
}

void CUlShaderLookupTable::CExposureFunction::WriteRange(const float* table,
                                                         CUlScriptParser* script) const
{
    if (!HasVariables(1))
        return;
    const auto at = [&](size_t cell, uint32_t entry) { return Column(table, cell)[entry]; };
    if (IsHighRange()) {
        // The components are exposure gain and offset, then tone gain and offset. In high range
        // the exposure pair stays neutral and only the tone pair comes from the table.
        SetVector(*script, "ExposureMin", {1.0, 0.0, at(2, 0), at(3, 0)});
        SetVector(*script, "ExposureMax", {1.0, 0.0, at(2, kLast), at(3, kLast)});
    } else {
        SetVector(*script, "ExposureMin", {1.0, 0.0, 1.0, 0.0});
        // With the gain fixed at 1, the offset must make up the difference at white. End entries
        // of 0.7 and 0.2 give 0.7 + 0.2 - 1 = -0.1, so that input 1 still leads to 0.9.
        SetVector(
            *script, "ExposureMax",
            {1.0, at(0, kLast) + at(1, kLast) - 1.0f, 1.0, at(2, kLast) + at(3, kLast) - 1.0f});
    }
}

void CUlShaderLookupTable::CFadeFunction::Compute(float* table, const Parameters*,
                                                  const CUlString&) const
{
    enum
    {
        kBlacks,
        kWhites,
        kBlacksKnee,
        kWhitesKnee,
        kVariables
    };
    if (!HasVariables(kVariables))
        return;
    // The slope 1 / top and the factor top cancel. For an amount of 0.2 they are 1.25 and 0.8, so
    // any straight part at that slope is unchanged while a curve value of 1 comes down to 0.8. The
    // amount has to stay below 1.
    const auto compress = [](double x, double amount, double knee) {
        const double top = 1.0 - amount;
        return SoftKneeCurve(x, 1.0 / top, knee, false) * top;
    };
    for (uint32_t i = 0; i <= kLast; ++i) {
        const double linear = Gamma22ToLinear(Input(i));
        const double lowered = compress(Input(i), Value(kWhites), Value(kWhitesKnee));
        const double lifted = 1.0 - compress(1.0 - Input(i), Value(kBlacks), Value(kBlacksKnee));
        // Both columns are measured from the same input. Gain times linear plus offset is
        // therefore lowered + lifted - linear, each in linear light. At black the ratio is
        // undefined and 1 is stored.
        Column(table, 0)[i] = linear > 0.0 ? Gamma22ToLinear(lowered) / linear : 1.0;
        Column(table, 1)[i] = Gamma22ToLinear(lifted) - linear;
    }
}

void CUlShaderLookupTable::CSoftKneeFunction::Compute(float* table, const Parameters*,
                                                      const CUlString&) const
{
    enum
    {
        kSlope,
        kKnee,
        kEndSlope
    };
    if (!HasVariables(kKnee + 1))
        return;
    // The count is tested first, so the optional third variable is read only if it is there.
    // Without it, or with an end slope of about zero or less, the soft knee is used.
    const bool cubic = HasVariables(kEndSlope + 1) && Value(kEndSlope) > kNeutralTolerance;
    for (uint32_t i = 1; i <= kLast; ++i) {
        const double x = Input(i);
        const double y = cubic ? HermiteKneeCurve(x, Value(kSlope), Value(kEndSlope), Value(kKnee))
                               : SoftKneeCurve(x, Value(kSlope), Value(kKnee), true);
        // Unlike the other gains here, this one is a ratio of the input as it stands, with no
        // change to linear light.
        Column(table, 0)[i] = y / x;
    }
    Column(table, 0)[0] = 0.0f;
}
