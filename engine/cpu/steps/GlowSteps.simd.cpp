// Two-pass effects of weighted taps along a line: bloom, glow and day for night. The horizontal
// pass blurs; the vertical pass blurs its result on unit 0 and mixes in the unfiltered picture on
// unit 1.
//
// Rows count downwards here, from the picture's top; the GPU's frames count them upwards, so its
// kernels name the taps of day for night's local light with the opposite dy.
#include "engine/cpu/steps/Taps.h"

namespace Kestrine::KESTRINE_SIMD_BUILD::Shader {
namespace {

inline constexpr auto kFifteenTapOffsets =
    Constants(Xyzw(1, -1, 2, 0), Xyzw(-2, 3, -3, 0), Xyzw(4, -4, 5, 0), Xyzw(-5, 6, -6, 0),
              Xyzw(7, -7, 0, 0));

/// Every tap, the centre too, raised to `floor` before it is weighed.
template <Axis kAxis, int kRadius, class Floor>
KESTRINE_INLINE Color LiftedSum(const Block& b, const LineFilter<kRadius>& filter,
                                const Floor& floor)
{
    return filter.Sum([&](int distance) { return Max(TapAlong<kAxis>(b, distance), floor); }) *
           filter.scale;
}

/// Spreads what lies above `threshold`.
struct BloomH : Step
{
    static constexpr SStepInfo kInfo = {.name = "fxBloomH", .reach = 7};
    static constexpr auto kConstants = kFifteenTapOffsets;
    LineFilter<7> filter{*this};
    Color threshold = Uniform("threshold");

    Color Shade(const Block& b) const { return LiftedSum<Axis::Horizontal>(b, filter, threshold); }
};

/// Adds the blurred highlights, less the threshold, to the picture.
struct BloomV : Step
{
    static constexpr SStepInfo kInfo = {.name = "fxBloomV", .reach = 7, .readsSecond = true};
    static constexpr auto kConstants = kFifteenTapOffsets;
    LineFilter<7> filter{*this};
    Color negThreshold = Uniform("negThreshold");
    Color intensity = Uniform("intensity");
    Color blend = Uniform("blend");

    Color Shade(const Block& b) const
    {
        const Color s = b.Second();
        const Color bloom = filter.Apply<Axis::Vertical>(b) + negThreshold;
        return Lerp(blend, Mad(bloom, intensity, s), s);
    }
};

/// Blurs the picture raised to 1, so that only what exceeds 1 spreads.
struct GlowH : Step
{
    static constexpr SStepInfo kInfo = {.name = "fxGlowH", .reach = 4};
    static constexpr auto kConstants = kNineTapOffsets;
    LineFilter<4> filter{*this};

    Color Shade(const Block& b) const { return LiftedSum<Axis::Horizontal>(b, filter, 1.0f); }
};

/// Adds the amplified excess over 1 to the picture limited to 1.
struct GlowV : Step
{
    static constexpr SStepInfo kInfo = {.name = "fxGlowV", .reach = 4, .readsSecond = true};
    static constexpr auto kConstants = kNineTapOffsets;
    LineFilter<4> filter{*this};
    Color amplification = Uniform("amplif");

    Color Shade(const Block& b) const
    {
        const Color excess = Max(filter.Apply<Axis::Vertical>(b) - 1.0f, 0.0f) * amplification;
        return excess + Min(b.Second(), 1.0f);
    }
};

inline constexpr auto kToXyz = Constants(Xyz(0.5149, 0.3244, 0.1607), Xyz(0.2654, 0.6704, 0.0642),
                                         Xyz(0.0248, 0.1248, 0.8504));

/// The brightness that a scotopic eye sees, rising with the share of short wavelengths.
KESTRINE_INLINE F32 NightValue(const Color& c)
{
    const F32 x = Max(Dot3(c, kToXyz.items[0]), 0.001f);
    const F32 y = Dot3(c, kToXyz.items[1]), z = Dot3(c, kToXyz.items[2]);
    return Mad(Mad((y + z) * Rcp(x), 1.0f, 1.0f), 1.33f, -1.68f) * y;
}

/// Two blurs, by the x and by the y components of the weights, each bleached and turned into its
/// night value: in x and y of the result.
struct Day2NiteH : Step
{
    static constexpr SStepInfo kInfo = {.name = "fxDay2NiteH", .reach = 4};
    static constexpr auto kConstants = Constants(kToXyz, kNineTapOffsets, 0.75, 0.001, 1.33, -1.68);
    LineFilter<4> filter{*this};
    Color bleachBypass = Uniform("bleachBypass");

    template <int kComponent>
    KESTRINE_INLINE F32 BlurredNight(const Block& b) const
    {
        Color sum = b.Source();
#pragma GCC unroll 4
        for (int distance = 1; distance <= 4; ++distance) {
            const F32 weight = Component<kComponent>(filter.weights[distance - 1]);
            sum = Mad(weight, TapAlong<Axis::Horizontal>(b, distance), sum);
            sum = Mad(weight, TapAlong<Axis::Horizontal>(b, -distance), sum);
        }
        const Color v = sum * Component<kComponent>(filter.scale);
        const F32 m = Dot3(v, Xyz(0.5, 0.5, 0.5));
        const Color bleached = 2.0f * Mad(v * m - m * m, 0.75f, m * m);
        return NightValue(Lerp(bleachBypass, bleached, v));
    }

    Color Shade(const Block& b) const
    {
        return Color{BlurredNight<0>(b), BlurredNight<1>(b), F32{}, F32{}};
    }
};

/// Mixes the two night values by their difference, tones the mix and lights it by the
/// unfiltered picture's own luma. The four taps of that light lean to one side; looks made with
/// them show it, so they stay.
struct Day2NiteV : Step
{
    static constexpr SStepInfo kInfo = {.name = "fxDay2NiteV", .reach = 4, .readsSecond = true};
    /// The Rec. 601 luma weights over the four taps of the local light.
    static constexpr SStepConstant kMeanLuma = Xyz(0.07475, 0.14675, 0.0285);
    static constexpr auto kConstants =
        Constants(kNineTapOffsets, 0.001, 0.8, kMeanLuma, Xyzw(-1, 0, 0, -1), Xyzw(1, 1, 0, 0));
    LineFilter<4> filter{*this};
    Color colorTone = Uniform("colorTone");
    Color desat = Uniform("desat");

    Color Shade(const Block& b) const
    {
        const Color v = filter.Apply<Axis::Vertical>(b);
        const F32 d = v.x - v.y;
        const F32 k = Clamp01(Pow(Max(d, 0.001f), Splat<F32>(0.8f)) * Rcp(d));
        const Color night = Lerp(k, v.x, v.y) * colorTone;
        const Color s = b.Second();
        const Color around = ((b.Second(-1, 0) + s) + b.Second(0, -1)) + b.Second(1, 1);
        const Color light = WithAlpha(Clamp01(Dot3(around, kMeanLuma) + desat), 1.0f);
        return WithAlpha(Lerp(light, s, night), s);
    }
};

} // namespace

KESTRINE_STEP_FAMILY(GlowSteps, BloomH, BloomV, GlowH, GlowV, Day2NiteH, Day2NiteV);

} // namespace Kestrine::KESTRINE_SIMD_BUILD::Shader
