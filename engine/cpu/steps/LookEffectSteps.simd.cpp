// Effects that change each pixel from its own colour, and from its position where a pattern
// needs it: film looks, tinting, posterising, a mosaic, a keyer and the video legalisers.
#include "engine/cpu/steps/ColorMath.h"

namespace Kestrine::KESTRINE_SIMD_BUILD::Shader {
namespace {

inline constexpr SStepConstant kYiqLuma = Xyz(0.2989, 0.5866, 0.1144);
inline constexpr auto kYiqFromRgb =
    Constants(kYiqLuma, Xyz(0.5959, -0.2741, -0.3218), Xyz(0.2113, -0.5227, 0.3113));
inline constexpr auto kRgbFromYiq = Constants(Xyz(1.000162113398, 0.956268145567, 0.620971871091),
                                              Xyz(1.000035166139, -0.271705204519, -0.648373780342),
                                              Xyz(1.000270243429, -1.105299613107, 1.702164049643));

/// Grey of the pixel's luma, toned by the fixed chroma of `IQMask`.
struct SepiaTone : Step
{
    static constexpr SStepInfo kInfo = {"fxSepiaTone"};
    static constexpr auto kConstants = Constants(kYiqFromRgb, kRgbFromYiq);
    Color iqMask = Uniform("IQMask");

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        return Transform(Color{Dot3(c, kYiqLuma), iqMask.y, iqMask.z, c.w}, kRgbFromYiq);
    }
};

struct TwoStrip : Step
{
    static constexpr SStepInfo kInfo = {"fxTechnicolor(2strip)"};
    static constexpr SStepConstant kCyanRecord = Xyz(0, 0.8, 0.2);
    static constexpr auto kConstants = Constants(kCyanRecord);

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        const F32 d = Dot3(c, kCyanRecord);
        return Color{c.x, d, d, c.w};
    }
};

/// Looks the colour up in the caller's cube on unit 2, over the part of it that the look uses.
struct ThreeStrip : Step
{
    static constexpr SStepInfo kInfo = {"fxTechnicolor(3strip)"};
    static constexpr float kScale = 0.75f, kOffset = 0.015625f;
    static constexpr auto kConstants = Constants(kScale, kOffset);
    SVMTexture cube = Table(2, VMTextureTarget::Table3D);

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        return WithAlpha(Tex3D(cube, Mad(Clamp01(c), kScale, kOffset)), c);
    }
};

/// Per component, the highest of the `cmp` uniforms that is not negative picks the blend with
/// `color`: multiply, add, screen, lighten or darken. With none, `color` itself.
struct Tinting : Step
{
    static constexpr SStepInfo kInfo = {"fxTinting"};
    Color tint = Uniform("color");
    Color invTint = Uniform("invColor");
    Color modes[5] = {Uniform("cmp0"), Uniform("cmp1"), Uniform("cmp2"), Uniform("cmp3"),
                      Uniform("cmp4")};

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        const Color blends[5] = {c * tint, c + tint, 1.0f - (1.0f - c) * invTint, Max(c, tint),
                                 Min(c, tint)};
        Color r = tint;
        for (int i = 0; i < 5; ++i)
            r = Select(modes[i], r, blends[i]);
        return r;
    }
};

/// A scotopic rendering: luminance rising with the share of short wavelengths, in `colorTone`.
struct Night : Step
{
    static constexpr SStepInfo kInfo = {"fxNight"};
    static constexpr auto kToXyz = Constants(
        Xyz(0.5149, 0.3244, 0.1607), Xyz(0.2654, 0.6704, 0.0642), Xyz(0.0248, 0.1248, 0.8504));
    static constexpr auto kConstants = Constants(kToXyz, Xyz(0.01, 0, 0), 1.33, -1.68);
    Color tone = Uniform("colorTone");

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        const F32 x = Max(Dot3(c, kToXyz.items[0]), 0.01f);
        const F32 y = Max(Dot3(c, kToXyz.items[1]), 0.0f);
        const F32 z = Max(Dot3(c, kToXyz.items[2]), 0.0f);
        const F32 n = Mad(Mad((y + z) * Rcp(x), 1.0f, 1.0f), 1.33f, -1.68f) * y;
        return WithAlpha(n * tone, c);
    }
};

struct Inversion : Step
{
    static constexpr SStepInfo kInfo = {"fxInversion"};
    Color inverse = Uniform("inverse");

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        return Lerp(inverse, 1.0f - c, c);
    }
};

/// Posterises to `numOfColors` levels per channel; with `kDithers`, by a 2 x 2 ordered dither.
template <bool kDithers>
struct Posterise : Step
{
    static constexpr SStepInfo kInfo = {kDithers ? "fxDithering" : "fxPaletteCut"};
    static constexpr auto kConstants = [] {
        if constexpr (kDithers)
            return Constants(Xyzw(0.5, 0.25, 0, 0));
        else
            return Constants();
    }();
    Color levels = Uniform("numOfColors");
    Color levelRcp = Uniform("invNumOfColors");

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        Color offset = ToColor(0.5f);
        if constexpr (kDithers) {
            const F32 fx = Fract(Floor(b.X()) * 0.5f), fy = Fract(Floor(b.Y()) * 0.5f);
            const F32 tx = Select(0.25f - fy, 0.5f - fx, fx), ty = 0.5f - tx;
            offset = Color{tx + 0.25f, ty + 0.25f, tx + 0.25f, ty + 0.25f};
        }
        return WithAlpha(Floor(Mad(Clamp01(c), levels, offset)) * levelRcp, c);
    }
};

/// Samples the picture through a GRBG mosaic, as a camera sensor would.
struct BayerPatternGrbg : Step
{
    static constexpr SStepInfo kInfo = {"fxBayerPatternGRBG"};

    Color Shade(const Block& b) const
    {
        const Color t = b.Source();
        const F32 column = Fract(Floor(b.X()) * 0.5f) - 0.25f;
        const F32 row = Fract(Floor(b.Y()) * 0.5f) - 0.25f;
        const F32 v = Select(row, Select(column, t.y, t.x), Select(column, t.z, t.y));
        return Color{v, v, v, t.w};
    }
};

/// Keys out a green or blue screen. With `remap` the key is coded for a later pass: its integer
/// part between 1000 and 2000 carries the key, the fraction the colour.
struct Keyer : Step
{
    static constexpr SStepInfo kInfo = {"fxKeyer"};
    static constexpr float kCodeFloor = 1000, kCodeCeiling = 2000, kLargestFraction = 0.9995f;
    static constexpr auto kConstants = Constants(kCodeFloor, kCodeCeiling, kLargestFraction);
    Color screen = Uniform("screenColor");
    Color scaleToOne = Uniform("scaleToOne");
    Color remap = Uniform("remap");
    Color showRange = Uniform("showRange");

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        const F32 greenExcess = Clamp01(c.y - Max(c.x, c.z));
        const F32 blueExcess = Clamp01(c.z - Max(c.x, c.y));
        const F32 k = Clamp01(Select(screen.x, greenExcess, blueExcess) * scaleToOne.x);
        const F32 code = Floor(k * kCodeCeiling + (1.0f - k) * kCodeFloor);
        const Color coded = WithAlpha(Select(-k, code + Clamp01(Min(c, kLargestFraction)), c), c);
        const Color keyed = WithAlpha(c * (1.0f - k), c);
        return Lerp(remap, coded, Lerp(showRange, keyed, c));
    }
};

/// Limits a colour so that luma plus and minus its chroma amplitude stays within the composite
/// signal's levels, and the amplitude under a cap.
template <bool kPal>
struct Legaliser : Step
{
    static constexpr SStepInfo kInfo = {kPal ? "fxLegalizePAL" : "fxLegalizeNTSC"};
    static constexpr auto kToVideo =
        kPal ? Constants(Xyz(0.299, 0.587, 0.114), Xyz(-0.147, -0.289, 0.436),
                         Xyz(0.615, -0.5151, -0.1))
             : kYiqFromRgb;
    static constexpr auto kFromVideo =
        kPal ? Constants(Xyz(1.0, 3.9457e-05, 1.139827967), Xyz(1.0, -0.39461016, -0.580500316),
                         Xyz(1.0, 2.031999684, 0.000481376))
             : kRgbFromYiq;
    static constexpr SStepConstant kReduction =
        kPal ? Xyz(1.3264874579, 0.5701676863, -0.5701676863) : Xyz(1.2619, 0.5578953, -0.5578953);
    static constexpr float kReductionOffset = kPal ? 0.5701676863f : 0.5578953f;
    static constexpr float kUpper = kPal ? 1.079f : 0.999f;
    static constexpr float kLower = kPal ? -0.214f : -0.297f;
    // PAL's cap is its upper level, as the broadcast limits of the look were given.
    static constexpr float kCap = kPal ? kUpper : 0.538f;
    static constexpr auto kConstants = [] {
        constexpr auto levels = Constants(kToVideo, kFromVideo, kReduction,
                                          Xyz(0, 0, kReductionOffset), kUpper, kLower);
        // PAL binds no cap: its upper level serves.
        if constexpr (kPal)
            return levels;
        else
            return Constants(levels, kCap);
    }();
    Color clampScale = Uniform("clampScale");

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        const Color v = Clamp01(c);
        const F32 y = Dot3(v, kToVideo.items[0]);
        const F32 i = Dot3(v, kToVideo.items[1]), q = Dot3(v, kToVideo.items[2]);
        const F32 square = i * i + q * q;
        // Without chroma this is 0 times infinity: the NaN runs on to the final clamp, which
        // makes black of it.
        const F32 amplitude = square * Rsq(square);
        const F32 kx = kReduction.values[0] * amplitude;
        const F32 ky = kReduction.values[1] * (amplitude + y);
        const F32 kz = Mad(kReduction.values[2], y - amplitude, kReductionOffset);
        const F32 s =
            Clamp01(Mad(kz, clampScale.z, Mad(ky, clampScale.y, kx * clampScale.x)) + clampScale.w);
        const F32 reduced = Mad(-s, amplitude, amplitude);
        const F32 hi = Min(y + reduced, kUpper), lo = Max(y - reduced, kLower);
        const F32 limited = Min(Min(y - lo, hi - y), kCap);
        const F32 scale = Rcp(amplitude) * limited;
        const Color video = Color{y, scale * i, scale * q, c.w};
        return WithAlpha(Max(Transform(video, kFromVideo), 0.0f), c);
    }
};

} // namespace

KESTRINE_STEP_FAMILY(LookEffectSteps, SepiaTone, TwoStrip, ThreeStrip, Tinting, Night, Inversion,
                     Posterise<false>, Posterise<true>, BayerPatternGrbg, Keyer, Legaliser<false>,
                     Legaliser<true>);

} // namespace Kestrine::KESTRINE_SIMD_BUILD::Shader
