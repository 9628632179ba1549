// The steps that match one picture's colours to another's, and the l-alpha-beta space of Reinhard's
// colour transfer in which two of them work.
#include "engine/cpu/steps/Ranges.h"

namespace Kestrine::KESTRINE_SIMD_BUILD::Shader {
namespace {

// Normalises the colour by its own black and scale, bends it by a power and rescales it to the
// reference. With black 0.1, inScale 2.5, exponent 2, outScale 0.8 and refBlack 0.05, 0.3 goes to
// 0.5, 0.25 and then 0.25 * 0.8 + 0.05 = 0.25.
struct ColorMatch : Step
{
    static constexpr SStepInfo kInfo = {"ColorMatch"};
    static constexpr auto kConstants = Constants(kSigns);
    Color black = Uniform("black");
    Color inScale = Uniform("inScale");
    Color refBlack = Uniform("refBlack");
    Color outScale = Uniform("outScale");
    Color exponent = Uniform("exponent");

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        // Alpha goes back in before the last Mad, so it is scaled and offset too, and stays
        // unchanged only if outScale.w is 1 and refBlack.w is 0.
        return Mad(WithAlpha(SignedPowRgb((c - black) * inScale, exponent), c), outScale, refBlack);
    }
};

struct ColorMatch2 : Step
{
    static constexpr SStepInfo kInfo = {"ColorMatch2"};
    static constexpr auto kConstants = Constants(kSigns);
    Color black = Uniform("black");
    Color scale = Uniform("scale");
    Color refBlack = Uniform("refBlack");
    Color exponent = Uniform("exponent");

    // The power comes first here, so `black` is measured on the bent colour, not on the source as
    // in ColorMatch.
    Color Shade(const Block& b) const
    {
        return Mad(SignedPowRgb(b.Source(), exponent) - black, scale, refBlack);
    }
};

constexpr float kLogBase = 10;
constexpr auto kRgbToLms = Constants(Xyz(0.3811, 0.5783, 0.0402), Xyz(0.1967, 0.7244, 0.0782),
                                     Xyz(0.0241, 0.1288, 0.8444));
constexpr auto kLmsToRgb = Constants(Xyz(4.4679, -3.5873, 0.1193), Xyz(-1.2186, 2.3809, -0.1624),
                                     Xyz(0.0497, -0.2439, 1.2045));
constexpr SStepConstant kAlphaAxis = Xyz(1, 1, -2);
// 1/sqrt(3), 1/sqrt(6) and 1/sqrt(2) give the three axes unit length. As the axes are also at
// right angles, the inverse is the transpose, and FromLab can use the same scales.
constexpr SStepConstant kAxisScales = Xyz(0.5773502691896, 0.408248290463863, 0.7071067811865475);
// From a level these give 1 - 2 * level, a constant 1, and 2 * level - 1.
constexpr SStepConstant kWeightSlopes = Xyz(-2, 0, 2), kWeightIntercepts = Xyz(1, 1, -1);
constexpr SStepConstant kMidWeight = Xyz(-1, 1, -1);
constexpr SStepConstant kShortConeAxis = Xyz(1, -2, 0);
constexpr auto kToLabConstants = Constants(kLog10Of2, kAlphaAxis, kAxisScales);
constexpr auto kLabMatchConstants = Constants(kToLabConstants, kWeightSlopes, kWeightIntercepts,
                                              kMidWeight, kShortConeAxis, kLogBase);

/// Of the clamped colour. 1 is added before the logarithm, so that black is 0.
KESTRINE_SHARED Color ToLab(const Color& c)
{
    // Multiplying by kLog10Of2 turns the base 2 logarithm into base 10, which FromLab undoes with
    // powers of kLogBase.
    const Color m = Log2Rgb(Transform(Clamp01(c), kRgbToLms) + 1.0f) * kLog10Of2;
    return Color{Dot3(m, 1.0f), Dot3(m, kAlphaAxis), m.x - m.y} * kAxisScales;
}

KESTRINE_SHARED Color FromLab(const Color& lab)
{
    const Color v = lab * kAxisScales;
    const Color logs = Color{Dot3(v, 1.0f), v.x + v.y - v.z, Dot3(v, kShortConeAxis)};
    return Clamp01(Transform(PowRgb(kLogBase, logs) - 1.0f, kLmsToRgb));
}

struct RgbToLab : Step
{
    static constexpr SStepInfo kInfo = {"RGBtoLalphabeta"};
    static constexpr auto kConstants = Constants(kToLabConstants, kRgbToLms, kRec601Luma);

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        // Alpha carries the luma of the unclamped source, and the source's own alpha is dropped.
        return WithAlpha(ToLab(c), Dot3(c, kRec601Luma));
    }
};

/// Gain and offset in l-alpha-beta. The ranges go by the source's luma or by l.
template <bool kRangesByLuma>
struct LabMatch : Step
{
    bool byRange = Flag(0);
    Color gain[3] = {Uniform("gainLow"), Uniform("gainMid", byRange), Uniform("gainHigh", byRange)};
    Color offset[3] = {Uniform("offsetLow"), Uniform("offsetMid", byRange),
                       Uniform("offsetHigh", byRange)};

    Color Shade(const Block& b) const
    {
        const Color c = b.Source(), lab = ToLab(c);
        const auto correct = [&](int range) { return Mad(lab, gain[range], offset[range]); };
        // Without ranges, the low gain and offset serve the whole picture; the mid and high ones
        // are bound only when byRange is set.
        if (!byRange)
            return WithAlpha(FromLab(correct(kLow)), c);

        const F32 level = kRangesByLuma ? Dot3(c, kRec601Luma) : lab.x;
        Color weights = Clamp01(Mad(level, kWeightSlopes, kWeightIntercepts));
        // Mid takes what low and high leave, so this must follow their clamp. A level of 0.25
        // gives 0.5, 0.5 and 0; 0.5 gives 0, 1 and 0. The three add up to 1.
        weights.y = Clamp01(Dot3(weights, kMidWeight));
        // The ranges are blended in l-alpha-beta, so one conversion back is enough.
        return WithAlpha(FromLab(BlendRanges(weights, correct)), c);
    }
};

struct AutoColorMatch : LabMatch<true>
{
    static constexpr SStepInfo kInfo = {"ULVARA.AutoColorMatch"};
    static constexpr auto kConstants =
        Constants(kLabMatchConstants, kRec601Luma, kRgbToLms, kLmsToRgb);
};

struct StereoColorMatch : LabMatch<false>
{
    static constexpr SStepInfo kInfo = {"ULVARA.StereoColorMatch"};
    // Leaves out kRec601Luma, since the ranges go by l here.
    static constexpr auto kConstants = Constants(kLabMatchConstants, kRgbToLms, kLmsToRgb);
};

} // namespace

KESTRINE_STEP_FAMILY(MatchSteps, ColorMatch, ColorMatch2, RgbToLab, AutoColorMatch,
                     StereoColorMatch);

} // namespace Kestrine::KESTRINE_SIMD_BUILD::Shader
