// Shifts of hue, lightness and saturation, and the gradings that combine them with contrast range
// by range.
#include "engine/cpu/steps/Ranges.h"

namespace Kestrine::KESTRINE_SIMD_BUILD::Shader {
namespace {

// Contrast scales a colour's distance from this pivot, and the pivot isn't added back afterwards,
// so the offset uniforms have to include it: with a gain of 2 and an offset of 0.5, 0.75 becomes
// 0.25 * 2 + 0.5 = 1.
constexpr float kContrastPivot = 0.5f;

/// For hue, lightness and saturation, each range's shift.
struct RangeShifts
{
    Color hue, lightness, saturation;

    // Hue wraps while lightness and saturation stop at 0 and 1: a shift of 0.2 takes a hue of 0.9
    // to 0.1, but a lightness of 0.9 to 1. The result is RGB with alpha 0, so the alpha has to
    // come from elsewhere.
    Color Apply(const Color& hls, int range) const
    {
        return FromShiftedHls(
            hls, Color{OfRange(hue, range), OfRange(lightness, range), OfRange(saturation, range)});
    }
};

RangeShifts BindThreeShifts(const Step& step)
{
    // Filled by position, so the order H, L, S must match the fields of RangeShifts.
    return {step.Uniform("shiftLoMidHi_H"), step.Uniform("shiftLoMidHi_L"),
            step.Uniform("shiftLoMidHi_S")};
}

struct Hls : Step
{
    static constexpr SStepInfo kInfo = {"HLS"};
    // The first three hue centres stand negated here, unlike in kFromHlsConstants, so the two
    // lists are not interchangeable.
    static constexpr auto kConstants = Constants(Xyzw(-0.5, -0.3333333333, -0.6666666667, 0),
                                                 kHueSlopes, kHueIntercepts, kToHlsConstants);
    Color shift = Uniform("shift");

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        // A zero shift still limits the colour, because ToHls clamps it first: a channel of 1.4
        // comes back as 1.
        return WithAlpha(FromShiftedHls(ToHls(c), shift), c);
    }
};

struct HlsLmh : Step
{
    static constexpr SStepInfo kInfo = {"HLS(LMH)"};
    static constexpr auto kConstants = Constants(kRec601Luma, kFromHlsConstants, kToHlsConstants);
    RangeShifts shifts = BindThreeShifts(*this);
    LumaRanges ranges{*this};

    Color Shade(const Block& b) const
    {
        const Color c = b.Source(), hls = ToHls(c);
        // Each range goes back to RGB before the blend. Blending hues instead would average 0.95
        // and 0.05, both near red, to 0.5, which is cyan.
        return ranges.Blend(c, [&](int range) { return shifts.Apply(hls, range); });
    }
};

struct HlsInRange : InRange<Hls, true>
{
    // A reach of 1 goes with kBoxOffsets, as in the gradings that hold a BoxFilter.
    static constexpr SStepInfo kInfo = {.name = "HLS(Range)", .reach = 1};
    static constexpr auto kConstants = Constants(kBoxOffsets, kFromHlsConstants, kToHlsConstants);
};

struct SimpleGrading : Step
{
    static constexpr SStepInfo kInfo = {"SimpleGrading"};
    static constexpr auto kConstants = HlsLmh::kConstants;
    Color contrast[3] = {Uniform("contrastGainLow"), Uniform("contrastGainMid"),
                         Uniform("contrastGainHigh")};
    Color offset[3] = {Uniform("offsetGainLow"), Uniform("offsetGainMid"),
                       Uniform("offsetGainHigh")};
    RangeShifts shifts = BindThreeShifts(*this);
    LumaRanges ranges{*this};

    Color Shade(const Block& b) const
    {
        // Weighed once, from the source, and used for both blends, so a pixel that contrast lifts
        // out of the shadows still gets the shifts of the shadows.
        const Color c = b.Source(), weights = ranges.Weigh(c);
        // The contrasted colour may leave 0..1, and ToHls then clamps it: 0.9 with a gain of 2 and
        // an offset of 0.5 gives 1.3, which counts as 1.
        const Color hls = ToHls(BlendRanges(weights, [&](int range) {
            return Mad(c - kContrastPivot, contrast[range], offset[range]);
        }));
        const auto shift = [&](int range) { return shifts.Apply(hls, range); };
        return WithAlpha(BlendRanges(weights, shift), c);
    }
};

/// The custom range, whose weight is w, takes the place of the three luma ranges.
template <class Correct>
Color BlendFourRanges(const Color& weights, const Correct& correct)
{
    // A custom weight of 0.25 leaves 0.75 for the blend of the other three. `correct` is called
    // with kCustom whatever the weight, so the arrays it indexes need a fourth entry.
    return Mad(weights.w, correct(kCustom), (1.0f - weights.w) * BlendRanges(weights, correct));
}

struct FourContrasts : Step
{
    Color contrast[4] = {Uniform("contrastGainLow"), Uniform("contrastGainMid"),
                         Uniform("contrastGainHigh"), Uniform("contrastGainCustom")};
};

// The flag sets whether contrast comes before the shifts or after them. The orders differ in more
// than arithmetic, since ToHls clamps: contrast put first loses what it pushes past 0..1, while
// contrast put last can still leave that range.
template <bool kContrastFirst>
struct Grading : FourContrasts
{
    static constexpr SStepInfo kInfo = {.name = kContrastFirst ? "Grading" : "Grading2",
                                        .reach = 1};
    static constexpr auto kConstants = Constants(kBoxOffsets, HlsLmh::kConstants);
    Color offset[4] = {Uniform("offsetGainLow"), Uniform("offsetGainMid"),
                       Uniform("offsetGainHigh"), Uniform("offsetGainCustom")};
    RangeShifts shifts = {Uniform("shiftLoMidHiCu_H"), Uniform("shiftLoMidHiCu_L"),
                          Uniform("shiftLoMidHiCu_S")};
    LumaRanges ranges{*this};
    HlsRange custom{*this};
    BoxFilter blur{*this};

    Color Contrasted(const Color& c, const Color& weights) const
    {
        return BlendFourRanges(weights, [&](int range) {
            return Mad(c - kContrastPivot, contrast[range], offset[range]);
        });
    }

    Color Shifted(const Color& c, const Color& weights) const
    {
        const Color hls = ToHls(c);
        return BlendFourRanges(weights, [&](int range) { return shifts.Apply(hls, range); });
    }

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        // The luma ranges weigh the pixel itself, the custom range its box-filtered neighbourhood.
        // Both stages share these weights, so the first doesn't move a pixel into another range
        // for the second.
        const Color weights = WithAlpha(ranges.Weigh(c), custom.Weigh(blur.Apply(b, 0)));
        if constexpr (kContrastFirst)
            return WithAlpha(Shifted(Contrasted(c, weights), weights), c);
        else
            return WithAlpha(Contrasted(Shifted(c, weights), weights), c);
    }
};

struct Grading3 : FourContrasts
{
    static constexpr SStepInfo kInfo = {.name = "Grading3", .reach = 1};
    static constexpr auto kConstants = kRangeConstants;
    /// With the pivot folded in.
    Color offset[4] = {Uniform("offsetGainMPivotCGLow"), Uniform("offsetGainMPivotCGMid"),
                       Uniform("offsetGainMPivotCGHigh"), Uniform("offsetGainMPivotCGCustom")};
    LumaRanges ranges{*this};
    HlsRange custom{*this};
    Color saturation = Uniform("saturation");
    Color luminance = Uniform("luminance");
    BoxFilter blur{*this};

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        // One luma, with weights supplied by the caller, both selects the ranges and serves as the
        // centre for the saturation scaling.
        const F32 luma = Dot3(c, luminance);
        const Color weights = WithAlpha(ranges.Weigh(luma), custom.Weigh(blur.Apply(b, 0)));
        const auto correct = [&](int range) {
            // Saturation comes before contrast. No pivot is subtracted here: for a gain of 2, a
            // pivot of 0.5 and an offset of 0.5, the folded offset is 0.5 - 2 * 0.5 = -0.5, and
            // 0.75 still becomes 1.
            return Mad(ScaleAbout(c, luma, OfRange(saturation, range)), contrast[range],
                       offset[range]);
        };
        return WithAlpha(BlendFourRanges(weights, correct), c);
    }
};

} // namespace

KESTRINE_STEP_FAMILY(HlsSteps, Hls, HlsLmh, HlsInRange, SimpleGrading, Grading<true>,
                     Grading<false>, Grading3);

} // namespace Kestrine::KESTRINE_SIMD_BUILD::Shader
