// The engine's own primary corrections and curves.
#include "engine/cpu/steps/Curves.h"
#include "engine/cpu/steps/Ranges.h"

namespace Kestrine::KESTRINE_SIMD_BUILD::Shader {
namespace {

// Row coordinate, within 0 to 1, at which the primary, RGB and hue curve steps read their tables;
// the wheels read at their own kRow.
constexpr float kFirstRow = 0.0625f;

/// One correction, or one for each luma range, weighted by a table.
struct Primary : Step
{
    static constexpr SStepInfo kInfo = {"ULVARA.Primary"};
    static constexpr auto kConstants = Constants(Xy(kCurveScale, kCurveOffset), kSigns);
    bool byRange = Flag(0);
    // Members initialise in declaration order, so byRange must stay above this, and both above the
    // arrays that test them. With only flags 4 and 5 set, the low slot alone is corrected, with
    // gamma and no post saturation.
    bool active = byRange || Flag(4);
    bool hasGamma[3] = {active && Flag(byRange ? 1 : 5), byRange&& Flag(2), byRange&& Flag(3)};
    bool hasPost[3] = {active && Flag(byRange ? 7 : 6), byRange&& Flag(8), byRange&& Flag(9)};
    Color luminance = Uniform("luminance");
    Color saturation = Uniform("saturationLMH", active);
    Color gain[3] = {Uniform("gainLow", active), Uniform("gainMid", byRange),
                     Uniform("gainHigh", byRange)};
    Color offset[3] = {Uniform("offsetLow", active), Uniform("offsetMid", byRange),
                       Uniform("offsetHigh", byRange)};
    Color gamma[3] = {Uniform("gammaLow", hasGamma[kLow]), Uniform("gammaMid", hasGamma[kMid]),
                      Uniform("gammaHigh", hasGamma[kHigh])};
    Color postSaturation =
        Uniform("postSaturationLMH", hasPost[kLow] || hasPost[kMid] || hasPost[kHigh]);
    Curves rangeWeights{*this, byRange};

    // The luma passed in is that of the uncorrected colour, shared by all ranges, whereas the post
    // saturation measures luma afresh on the graded colour.
    KESTRINE_SHARED Color Correct(const Color& c, F32 luma, int range) const
    {
        // Saturation comes before gain and offset: a channel of 0.8 at luma 0.5 with saturation
        // 1.5, gain 2 and offset -0.1 becomes 0.95, then 1.8.
        Color p = Mad(ScaleAbout(c, luma, OfRange(saturation, range)), gain[range], offset[range]);
        if (hasGamma[range])
            p = SignedPowRgb(p, gamma[range]);
        return hasPost[range] ? Saturate(p, luminance, OfRange(postSaturation, range)) : p;
    }

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        const F32 luma = Dot3(c, luminance);
        const auto correct = [&](int range) { return Correct(c, luma, range); };
        if (byRange)
            return WithAlpha(BlendRanges(rangeWeights.At(luma, kFirstRow), correct), c);
        // Without ranges the low slot serves the whole picture; with neither flag set the source
        // passes through unchanged.
        return active ? WithAlpha(correct(kLow), c) : c;
    }
};

// Saturation, gain and offset, gamma, a second gain and offset, and a last saturation, in that
// order. The flags skip only the saturations and the gamma; both gain and offset pairs apply
// regardless.
struct SimplePrimary : Step
{
    static constexpr SStepInfo kInfo = {"ULVARA.SimplePrimary"};
    static constexpr auto kConstants = Constants(kSigns);
    bool hasGamma = Flag(0), hasPre = Flag(1), hasPost = Flag(2);
    Color preGain = Uniform("pregain");
    Color preOffset = Uniform("preoffset");
    Color postGain = Uniform("postgain");
    Color postOffset = Uniform("postoffset");
    Color luminance = Uniform("luminance", hasPre || hasPost);
    Color preSaturation = Uniform("presaturation", hasPre);
    Color postSaturation = Uniform("postsaturation", hasPost);
    Color gamma = Uniform("gamma", hasGamma);

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        Color p = Mad(hasPre ? Saturate(c, luminance, preSaturation) : c, preGain, preOffset);
        if (hasGamma)
            p = SignedPowRgb(p, gamma);
        p = Mad(p, postGain, postOffset);
        return WithAlpha(hasPost ? Saturate(p, luminance, postSaturation) : p, c);
    }
};

/// The luma curve, in w, scales the colour; then each channel has its own. Alpha is clamped too.
struct RgbCurves : Step
{
    static constexpr SStepInfo kInfo = {"PrimaryRGBCurves"};
    static constexpr float kLeastLuma = 1e-8f;
    static constexpr auto kConstants = Constants(kLeastLuma, kCurveScale, kCurveOffset);
    Color luminance = Uniform("luminance");
    Curves curves{*this};

    Color Shade(const Block& b) const
    {
        const Color c = Clamp01(b.Source());
        const F32 luma = Dot3(c, luminance);
        // The divisor is the table coordinate, not the bare luma, so a table holding its own
        // coordinates gives a gain of 1. At luma 0.5 the coordinate is about 0.5004, and a curve
        // value of 0.75 gives a gain of about 1.499.
        const F32 gain = curves.At(luma, kFirstRow).w * Rcp(Max(CurveCoordinate(luma), kLeastLuma));
        // The gain can lift channels above 1, so they are clamped again before they index the
        // channel curves.
        return WithAlpha(curves.ByChannel(Clamp01(gain * c), kFirstRow), c);
    }
};

// Varies saturation by a curve read at the first HLS component of the pixel.
struct HueSatCurve : Step
{
    static constexpr SStepInfo kInfo = {"HueSatCurve"};
    static constexpr auto kConstants = Constants(Xy(kCurveScale, kCurveOffset), kToHlsConstants);
    Color luminance = Uniform("luminance");
    Color scaleAndOffset = Uniform("rangeScaleOffset");
    Curves curves{*this};

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        const F32 value = curves.At(ToHls(c).x, kFirstRow).x;
        // Maps the curve value to a saturation factor: with scale 2 and offset 0, a value of 0.5
        // gives 1, which leaves the colour as it is.
        return WithAlpha(Saturate(c, luminance, Mad(value, scaleAndOffset.x, scaleAndOffset.y)), c);
    }
};

/// A curve for each channel, mirrored below 0 and continued in proportion above 1.
struct Wheels : Step
{
    static constexpr SStepInfo kInfo = {"Wheels"};
    static constexpr float kRow = 0.5f;
    static constexpr auto kConstants = Constants(kCurveGamma, ChannelCoordinates(kRow));
    Curves curves{*this};

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        const OverRange magnitude(Abs(c));
        // The power needs input that is not negative, hence the magnitude; 0.25 is looked up at
        // about 0.53.
        const Color curved = curves.ByChannel(Encoded(magnitude.clamped), kRow);
        // Above 1 the result is the curve's end value times the magnitude: -1.5 has an excess of
        // 0.5, so an end value of 0.8 becomes 1.2, then -1.2 with the sign restored.
        return WithAlpha(Select(c, -1.0f, 1.0f) * Mad(magnitude.excess, curved, curved), c);
    }
};

} // namespace

KESTRINE_STEP_FAMILY(CurveSteps, Primary, SimplePrimary, RgbCurves, HueSatCurve, Wheels);

} // namespace Kestrine::KESTRINE_SIMD_BUILD::Shader
