// Secondary corrections, which apply within a key on hue, lightness and saturation: the colour
// panel's two steps, and the engine's own four passes.
#include "engine/cpu/steps/Denoise.h"
#include "engine/cpu/steps/Hls.h"
#include "engine/cpu/steps/PanelStages.h"
#include "engine/cpu/steps/PerceptualQuantiser.h"
#include "engine/cpu/steps/Taps.h"

namespace Kestrine::KESTRINE_SIMD_BUILD::Shader {
namespace {

// 0.5 / 4, the centre of the first row when a table has four.
constexpr float kKeyRow = 0.125f;
constexpr auto kKeyConstants = Constants(kCurveScale, kCurveOffset, kKeyRow, kToHlsConstants);

struct Keyer : Step
{
    Color invert = Uniform("invert");
    Color maxDiff = Uniform("maxDiff5");
    Color strength = Uniform("strength");
    Curves curves{*this}; ///< the weights of hue, lightness and saturation

    // `original` is a parameter because KeyPass takes it from the second input, while Denoise
    // reads its taps from `b`. Those taps go two pixels out, so a step that calls this needs a
    // reach of at least 2.
    Color Denoised(const Block& b, const Color& original) const
    {
        return Lerp(strength, Denoise<2>(b, maxDiff), original);
    }

    /// In every component.
    Color Key(const Color& c) const
    {
        // Hue, lightness and saturation each go through a curve of their own. Their weights are
        // multiplied, so a single 0 excludes the colour: 1 * 0.5 * 0.8 gives a key of 0.4, which
        // an `invert` of 1 turns into 0.6.
        const Color weights = curves.ByChannel(ToHls(c), kKeyRow);
        const F32 key = weights.x * weights.y * weights.z;
        return Lerp(invert, 1.0f - key, key);
    }
};

struct SecondaryKey : Keyer
{
    static constexpr SStepInfo kInfo = {.name = "RiVodez.SecondaryKey", .reach = 2};
    static constexpr auto kConstants =
        Constants(kDenoise5Constants, kPqConstants, kCurveGamma, kKeyConstants);
    bool denoises = Flag(0), hdr = Flag(1);

    Color Shade(const Block& b) const
    {
        const Color c = denoises ? Denoised(b, b.Source()) : b.Source();
        // Noise is removed before the encoding, so maxDiff applies to the source's own values. The
        // key's curves are looked up by the encoded colour, and their result fills alpha as well.
        return Key(hdr ? EncodePq(c) : Encoded(c));
    }
};

struct SecondaryLayer : Step
{
    static constexpr SStepInfo kInfo = {"RiVodez.SecondaryLayer"};
    static constexpr auto kConstants = Constants(
        kCurveGamma, ChannelCoordinates(kUpperRow), kSpecularConstants, Xy(kCurveScale, 0),
        Xy(kCurveOffset, kUpperRow), kTiny, Xy(kCurveOffset, kLowerRow));
    bool hasWheels = Flag(0), hdr = Flag(1), hasTint = Flag(2), hasContrast = Flag(3);
    SaturationFlags saturate{*this};
    // The last argument replaces the default of needsScales, because Contrasted borrows
    // prePostScale from the wheels even when they are off. The flags must be declared above for
    // this to read them.
    WheelsStage wheels{*this, hasWheels, hdr, hdr && (hasWheels || hasContrast)};
    Color tint = Uniform("tempTint", hasTint);
    Color contrastOutside = Uniform("contrastMinMax", hasContrast); ///< x below 0, y from 1 on
    F32 saturation = Uniform("Saturation", saturate.lowers).x;
    Color lumaWeights = Uniform("lumaCoeff", hasContrast || saturate.raises || saturate.lowers);
    Curves curves{*this, hasWheels || hasContrast || saturate.raises, 3};

    Color Contrasted(const Color& c) const
    {
        const Color p = hdr ? c * wheels.prePostScale.x : c;
        const F32 gain = curves.AtEncodedLuma(p, lumaWeights, kUpperRow).w;
        // One gain, found by luma, serves the channels within 0..1 and so keeps their ratios.
        // There is no offset in any region, so 0 stays 0.
        const Color result = ByRegion(p, contrastOutside.x * p, gain * p, contrastOutside.y * p);
        return hdr ? result * wheels.prePostScale.y : result;
    }

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        // Each stage works on the result of the one before, in the order wheels, tint, contrast,
        // saturation. Both lookups by luma therefore see the tinted colour.
        Color p = hasWheels ? wheels.Apply(c, curves, kUpperRow) : c;
        if (hasTint)
            p = p * tint;
        if (hasContrast)
            p = Contrasted(p);
        return WithAlpha(saturate.Apply(p, lumaWeights, saturation, curves, kLowerRow, &Color::x),
                         c);
    }
};

struct SmoothingPass : Step
{
    static constexpr SStepInfo kInfo = {.name = "SecondaryPass1", .reach = 1};
    static constexpr auto kConstants = kDenoise3Constants;
    Color maxDiff = Uniform("maxDiff3");

    // Denoise<1> reads one pixel out, which the reach of 1 has to match.
    Color Shade(const Block& b) const { return Denoise<1>(b, maxDiff); }
};

/// The source's colour, with the key in alpha.
struct KeyPass : Keyer
{
    static constexpr SStepInfo kInfo = {.name = "SecondaryPass2", .reach = 2, .readsSecond = true};
    static constexpr auto kConstants = Constants(kDenoise5Constants, kKeyConstants);

    Color Shade(const Block& b) const
    {
        const Color source = b.Second();
        // Denoises the first input but blends and outputs the second, so a `strength` of 0 keys on
        // the second alone. The colour is keyed without an encoding, unlike in SecondaryKey.
        return WithAlpha(source, Key(Denoised(b, source)).x);
    }
};

/// Nine taps of alpha.
struct KeyBlur : Step
{
    Color weights = Uniform("weights"); ///< at the distances 1 to 4
    // The centre tap has an implied weight of 1, so an even key keeps its value when this is 1 /
    // (1 + 2 * the sum of the weights). Weights of 0.5, 0.25, 0 and 0 need 1 / 2.5 = 0.4.
    F32 scale = Uniform("invSum").w;

    template <Axis kAxis>
    F32 Apply(const Block& b) const
    {
        const auto key = [&](int distance) { return TapAlong<kAxis>(b, distance).w; };
        // Pairs the taps at equal distances on both sides, so four weights serve eight taps.
        const Color sums = Mad(Color{key(-1), key(-2), key(-3), key(-4)}, weights,
                               Color{key(1), key(2), key(3), key(4)} * weights);
        return (Dot4(sums, 1.0f) + key(0)) * scale;
    }
};

struct BlurPass : KeyBlur
{
    static constexpr SStepInfo kInfo = {.name = "SecondaryPass3", .reach = 4};
    static constexpr auto kConstants = kNineTapOffsets;

    // Half of a separable blur: the colour passes through, and alpha holds the key blurred along
    // the rows for a vertical pass to finish.
    Color Shade(const Block& b) const { return WithAlpha(b.Source(), Apply<Axis::Horizontal>(b)); }
};

struct CorrectionPass : Step
{
    static constexpr SStepInfo kInfo = {.name = "SecondaryPass4", .reach = 4, .readsSecond = true};
    static constexpr auto kConstants = Constants(kNineTapOffsets, kSigns);
    Color offset = Uniform("offset");
    Color gamma = Uniform("gamma");
    Color gain = Uniform("gain");
    KeyBlur blur{*this};
    Color outsideGain = Uniform("outsideA");
    Color outsideOffset = Uniform("outsideB");
    Color luminance = Uniform("luminance");
    Color saturation = Uniform("saturation");
    Color postSaturation = Uniform("postSaturation");

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        const Color graded =
            SignedPowRgb(Mad(Saturate(c, luminance, saturation), gain, offset), gamma);
        // The blurred key blends two corrections of the same source: the graded colour where it is
        // 1, and the outside gain and offset where it is 0. Alpha comes from the second input
        // because the first one's alpha holds the key.
        return WithAlpha(Lerp(blur.Apply<Axis::Vertical>(b),
                              Saturate(graded, luminance, postSaturation),
                              Mad(c, outsideGain, outsideOffset)),
                         b.Second());
    }
};

} // namespace

KESTRINE_STEP_FAMILY(SecondarySteps, SecondaryKey, SecondaryLayer, SmoothingPass, KeyPass, BlurPass,
                     CorrectionPass);

} // namespace Kestrine::KESTRINE_SIMD_BUILD::Shader
