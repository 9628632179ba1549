// Hue, lightness and saturation, held in x, y and z of a Color. Hue is in turns. For kernel files
// only.
#pragma once

#include "engine/cpu/steps/ColorMath.h"

namespace Kestrine::KESTRINE_SIMD_BUILD::Shader {

/// A little more than 2, so that white has a saturation.
inline constexpr float kLightnessSpan = 2.000001f;
inline constexpr SStepConstant kHuesOfPrimaries = Xyzw(0, 0.3333333333, 0.6666666667, 0);
inline constexpr auto kToHlsConstants =
    ConstantsAt(62, Xy(kTiny, kLightnessSpan), kHuesOfPrimaries);

// A channel's share of a hue is a clamped, straight function of the hue's distance from a centre.
inline constexpr SStepConstant kHueCentres = Xyzw(0.5, 0.3333333333, 0.6666666667, 0);
inline constexpr SStepConstant kHueSlopes = Xyzw(6, -6, -6, 6);
inline constexpr SStepConstant kHueIntercepts = Xyzw(-1, 2, 2, -1);
inline constexpr auto kFromHlsConstants = Constants(kHueCentres, kHueSlopes, kHueIntercepts);

/// From -1/6 to 5/6. `largest` and `chroma` are those of the clamped colour. Green wins a tie for
/// the largest channel, then red.
KESTRINE_INLINE F32 UnwrappedHue(const Color& c, F32 largest, F32 chroma)
{
    const Color v = Clamp01(c);
    const Color differences = {v.y - v.z, v.z - v.x, v.x - v.y};
    const Color hues = Mad(differences * Rcp(Max(chroma, kTiny)), 1.0f / 6, kHuesOfPrimaries);
    return Select(c.y - largest, Select(c.x - largest, hues.z, hues.x), hues.y);
}

/// Of the colour clamped to 0..1. Black has an infinite saturation, so no range takes it in.
KESTRINE_SHARED Color ToHls(const Color& c)
{
    const F32 largest = Clamp01(MaxOfRgb(c)), smallest = Clamp01(MinOfRgb(c));
    const F32 chroma = Max(largest - smallest, kTiny);
    const F32 sum = largest + smallest;
    const F32 lightness = 0.5f * sum;
    return Color{Fract(UnwrappedHue(c, largest, chroma)), lightness,
                 chroma * Rcp(Select(0.5f - lightness, kLightnessSpan - sum, sum))};
}

/// The colour of `hls` after adding `shift` to it.
KESTRINE_SHARED Color FromShiftedHls(const Color& hls, const Color& shift)
{
    const F32 hue = Fract(hls.x + shift.x);
    const F32 lightness = Clamp01(hls.y + shift.y), saturation = Clamp01(hls.z + shift.z);
    const F32 largest = Select(lightness - 0.5f, Mad(saturation, lightness, lightness),
                               Mad(-saturation, lightness, lightness) + saturation);
    const F32 smallest = Mad(lightness, 2.0f, -largest);
    const Color shares = Clamp01(Mad(Abs(hue - kHueCentres), kHueSlopes, kHueIntercepts));
    return WithAlpha(Lerp(shares, largest, smallest), 0.0f);
}

} // namespace Kestrine::KESTRINE_SIMD_BUILD::Shader
