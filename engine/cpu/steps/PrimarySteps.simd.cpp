// Gain, contrast, offset and saturation: for the whole picture, by luma range and within a range of
// colours. Also the other steps that are one short formula of the pixel.
#include "engine/cpu/steps/Ranges.h"

namespace Kestrine::KESTRINE_SIMD_BUILD::Shader {
namespace {

// Alpha is multiplied along with the colour, by the gain's w.
struct Gain : Step
{
    static constexpr SStepInfo kInfo = {"Gain"};
    Color gain = Uniform("gain");

    Color Shade(const Block& b) const { return b.Source() * gain; }
};

struct GainLmh : Step
{
    static constexpr SStepInfo kInfo = {"Gain(LMH)"};
    static constexpr auto kConstants = Constants(kRec601Luma);
    // Indexed by Range, so the order must stay low, mid, high.
    Color gain[3] = {Uniform("gainLow"), Uniform("gainMid"), Uniform("gainHigh")};
    LumaRanges ranges{*this};

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        // Every range's gain is applied to the same source, and the results are summed by weight.
        // With rcpLowMid = 4 and a midHigh of 0.6, a luma of 0.1 weighs low by 0.6, mid by 0.4 and
        // high by 0. Blend then puts back the source's alpha, which plain Gain does not.
        return ranges.Blend(c, [&](int range) { return c * gain[range]; });
    }
};

// With false, alpha is blended by the weight like the colour, since Gain changes it too. The reach
// of 1 is for the blur that InRange takes its weight from.
struct GainRange : InRange<Gain, false>
{
    static constexpr SStepInfo kInfo = {.name = "Gain(Range)", .reach = 1};
};

struct Contrast : Step
{
    static constexpr SStepInfo kInfo = {"Contrast"};
    Color offset = Uniform("negPivotCM1"); ///< -pivot * (contrast - 1)
    Color contrast = Uniform("contrast");

    // Scales the distance from the pivot. For pivot 0.5 and contrast 2 the offset is -0.5, so 0.5
    // stays where it is and 0.75 becomes 1.
    Color Shade(const Block& b) const { return Mad(b.Source(), contrast, offset); }
};

struct ContrastLmh : Step
{
    static constexpr SStepInfo kInfo = {"Contrast(LMH)"};
    static constexpr auto kConstants = Constants(kRec601Luma);
    // Each range has a pivot of its own. An offset must be paired with the contrast at the same
    // index, as it was derived from it.
    Color offset[3] = {Uniform("negPivotLowCM1"), Uniform("negPivotMidCM1"),
                       Uniform("negPivotHighCM1")};
    Color contrast[3] = {Uniform("contrastLow"), Uniform("contrastMid"), Uniform("contrastHigh")};
    LumaRanges ranges{*this};

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        return ranges.Blend(c, [&](int range) { return Mad(c, contrast[range], offset[range]); });
    }
};

struct ContrastRange : InRange<Contrast, false>
{
    static constexpr SStepInfo kInfo = {.name = "Contrast(Range)", .reach = 1};
};

struct Offset : Step
{
    static constexpr SStepInfo kInfo = {"Offset"};
    Color offset = Uniform("offset");

    Color Shade(const Block& b) const { return b.Source() + offset; }
};

struct OffsetLmh : Step
{
    static constexpr SStepInfo kInfo = {"Offset(LMH)"};
    static constexpr auto kConstants = Constants(kRec601Luma);
    Color offset[3] = {Uniform("offsetLow"), Uniform("offsetMid"), Uniform("offsetHigh")};
    LumaRanges ranges{*this};

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        // Where the three weights add up to 1 this is c plus the weighted mean of the offsets.
        // They can exceed 1 in sum for a luma above 1, which then scales c as well.
        return ranges.Blend(c, [&](int range) { return c + offset[range]; });
    }
};

struct OffsetRange : InRange<Offset, false>
{
    static constexpr SStepInfo kInfo = {.name = "Offset(Range)", .reach = 1};
};

// The luma weights are a uniform here, not a constant. The gain comes after the saturation, and
// its w has no effect because the source's alpha is kept.
struct SaturationGain : Step
{
    static constexpr SStepInfo kInfo = {"SaturationGain"};
    Color saturation = Uniform("saturation");
    Color gain = Uniform("gain");
    Color luminance = Uniform("luminance");

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        return WithAlpha(Saturate(c, luminance, saturation) * gain, c);
    }
};

struct SaturationGainLmh : Step
{
    static constexpr SStepInfo kInfo = {"SaturationGain(LMH)"};
    Color saturation[3] = {Uniform("saturationLow"), Uniform("saturationMid"),
                           Uniform("saturationHigh")};
    Color gain[3] = {Uniform("gainLow"), Uniform("gainMid"), Uniform("gainHigh")};
    Color luminance = Uniform("luminance");
    LumaRanges ranges{*this};

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        // One luma serves as the centre of the saturation and as the measure for the ranges. It
        // uses the `luminance` uniform, so Weigh is called with it directly; Blend would measure
        // by Rec. 601.
        const F32 luma = Dot3(c, luminance);
        const auto correct = [&](int range) {
            return ScaleAbout(c, luma, saturation[range]) * gain[range];
        };
        return WithAlpha(BlendRanges(ranges.Weigh(luma), correct), c);
    }
};

// True keeps the source's alpha, as SaturationGain itself does.
struct SaturationGainRange : InRange<SaturationGain, true>
{
    static constexpr SStepInfo kInfo = {.name = "SaturationGain(Range)", .reach = 1};
};

struct Gamma : Step
{
    static constexpr SStepInfo kInfo = {"Gamma"};
    static constexpr auto kConstants = Constants(kSigns);
    Color gamma = Uniform("gamma");

    // The uniform is the exponent itself: 0.5 turns 0.25 into 0.5. An ordinary power of a negative
    // channel would be NaN for a fractional exponent, hence the signed one.
    Color Shade(const Block& b) const { return SignedPowRgb(b.Source(), gamma); }
};

struct AscCombined : Step
{
    static constexpr SStepInfo kInfo = {"ASC-Combined"};
    static constexpr SStepConstant kRec709Luma = Xyz(0.2126, 0.7152, 0.0722);
    static constexpr auto kConstants = Constants(kSigns, kRec709Luma);
    Color slope = Uniform("slope");
    Color offset = Uniform("offset");
    Color power = Uniform("power");
    Color saturation = Uniform("saturation"); ///< w scales alpha

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        // The order is slope, offset, power, and then saturation on the result. With slope 2,
        // offset -0.1 and power 2, a channel of 0.3 goes to 0.5 and then to 0.25.
        const Color graded = SignedPowRgb(Mad(c, slope, offset), power);
        return WithAlpha(Saturate(graded, kRec709Luma, saturation), c.w * saturation.w);
    }
};

// Takes its uniforms from SaturationGain and replaces the formula and the name.
struct BleachBypass : SaturationGain
{
    static constexpr SStepInfo kInfo = {"BleachBypass"};

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        const F32 luma = Dot3(c, luminance);
        // Multiplies the colour by its own luma. The luma of that product is luma * luma, so this
        // is the centre that the saturation needs. At luma 0.5 a channel of 0.8 becomes 0.4, and a
        // saturation of 0.5 moves it halfway to 0.25, to 0.325.
        return WithAlpha(ScaleAbout(c * luma, luma * luma, saturation) * gain, c);
    }
};

struct ColorMatrix : Step
{
    static constexpr SStepInfo kInfo = {"ColorSpace"};
    // One row for each channel of the result: an RCoeffs of (0, 1, 0, 0) makes red a copy of the
    // source's green.
    Color rows[3] = {Uniform("RCoeffs"), Uniform("GCoeffs"), Uniform("BCoeffs")};

    Color Shade(const Block& b) const { return TransformAffine(b.Source(), rows); }
};

struct HdrLayer : Step
{
    static constexpr SStepInfo kInfo = {"HDRLayer"};
    F32 newAlpha = Uniform("newAlpha").x;
    Color gain = Uniform("gain");

    // The source's alpha is replaced, not scaled, so the gain's w does not matter.
    Color Shade(const Block& b) const { return WithAlpha(b.Source() * gain, newAlpha); }
};

struct ColorToAlpha : Step
{
    static constexpr SStepInfo kInfo = {"ColorToAlpha"};
    Color weights = Uniform("desatCoeffs");

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        // The source's alpha takes part through the fourth weight. The clamp keeps the new alpha
        // in 0..1 for any weights, while the colour passes unchanged.
        return WithAlpha(c, Clamp01(Dot4(c, weights)));
    }
};

struct RedRemap : Step
{
    static constexpr SStepInfo kInfo = {.name = "(red remap)", .hash = 0x0E8D0B34};
    static constexpr float kZero = 1000, kScale = 0.001f;
    static constexpr auto kConstants = Constants(kZero, kScale);

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        // Maps red from 1000..2000 to 0..1, so 1500 gives 0.5, and writes it to all three
        // channels. Nothing is clamped: a red below 1000 turns negative.
        return WithAlpha((c.x - kZero) * kScale, c);
    }
};

struct SolidFill : Step
{
    static constexpr SStepInfo kInfo = {"SolidFill"};
    Color color = Uniform("FillColor");

    // Alpha comes from the uniform too; the source is not read.
    Color Shade(const Block&) const { return color; }
};

struct Copy : Step
{
    static constexpr SStepInfo kInfo = {.name = "(copy)", .hash = 0x8A75367F};

    Color Shade(const Block& b) const { return b.Source(); }
};

} // namespace

KESTRINE_STEP_FAMILY(PrimarySteps, Gain, GainLmh, GainRange, Contrast, ContrastLmh, ContrastRange,
                     Offset, OffsetLmh, OffsetRange, SaturationGain, SaturationGainLmh,
                     SaturationGainRange, Gamma, AscCombined, BleachBypass, ColorMatrix, HdrLayer,
                     ColorToAlpha, RedRemap, SolidFill, Copy);

} // namespace Kestrine::KESTRINE_SIMD_BUILD::Shader
