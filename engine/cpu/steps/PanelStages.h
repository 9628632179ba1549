// The stages that the steps of the host's colour panel have in common. For kernel files only.
#pragma once

#include "engine/cpu/steps/Curves.h"

namespace Kestrine::KESTRINE_SIMD_BUILD::Shader {

/// Rows of a table of one or two rows.
inline constexpr float kOnlyRow = 0.5f, kUpperRow = 0.25f, kLowerRow = 0.75f;

inline constexpr float kSpecularStart = 0.8f, kSpecularRamp = 5, kSpecularRise = 0.1f;
inline constexpr auto kSpecularConstants = Constants(kSpecularStart, kSpecularRamp, kSpecularRise);

/// Stretches the channels of `c` over the range of those of `curved`, which keeps the hue.
KESTRINE_INLINE Color RemapRange(const Color& c, const Color& curved)
{
    const F32 from = MinOfRgb(c), to = MinOfRgb(curved);
    return Mad(c - from, (MaxOfRgb(curved) - to) * Rcp(Max(MaxOfRgb(c) - from, kTiny)), to);
}

/// For each channel: `below` where `c` is negative, `above` from 1 on.
KESTRINE_INLINE Color ByRegion(const Color& c, const Color& below, const Color& inside,
                               const Color& above)
{
    return Select(c - 1.0f, Select(c, below, inside), above);
}

/// Gives the highlights of `c` another slope. `before` tells which they are.
template <class Scale, class Slope>
KESTRINE_INLINE Color RollOffSpecular(const Color& c, const Color& before, const Scale& pivotScale,
                                      const Slope& slope)
{
    const Color weight = Clamp01((before - kSpecularStart) * kSpecularRamp);
    const Color pivot = Mad(weight, kSpecularRise, kSpecularStart) * pivotScale;
    return Lerp(weight, Mad(c - pivot, slope, pivot), c);
}

/// Every panel step gives saturation the same two flags.
struct SaturationFlags : Step
{
    bool raises = Flag(4), lowers = Flag(5);

    /// More saturation follows a curve over how much of its room a colour has used.
    KESTRINE_SHARED Color Apply(const Color& c, const Color& lumaWeights, F32 amount,
                                const Curves& curves, float row, F32 Color::*curve) const
    {
        const F32 luma = Dot3(c, lumaWeights);
        if (!raises)
            return lowers ? ScaleAbout(c, luma, amount) : c;
        const Color distance = c - luma;
        const Color used = Abs(distance) * Rcp(Max(Select(distance, luma, 1.0f - luma), kTiny));
        return Mad(curves.At(MaxOfRgb(used), row).*curve, distance, luma);
    }
};

/// The three-way colour wheels: a curve for each channel, continued in straight lines.
struct WheelsStage : Step
{
    bool active;
    bool hdr;
    bool needsScales = hdr && active;
    Color belowGain = Uniform("WheelsMinGain", active);
    Color belowOffset = Uniform("WheelsMinOffset", active);
    Color aboveGain = Uniform("WheelsMaxGain", active);
    Color aboveOffset = Uniform("WheelsMaxOffset", active);
    Color prePostScale = Uniform("prePostScale", needsScales);
    Color specular = Uniform("Specular", hdr&& active);
    Color specularPivot = Uniform("specOffset", hdr&& active);

    KESTRINE_SHARED Color Apply(const Color& c, const Curves& curves, float row) const
    {
        const Color p = hdr ? c * prePostScale.x : c;
        const Color curved =
            ByRegion(p, Mad(p, belowGain, belowOffset), curves.ByChannel(Encoded(p), row),
                     Mad(p, aboveGain, aboveOffset));
        return hdr ? RollOffSpecular(curved, p, specularPivot, specular) * prePostScale.y : curved;
    }
};

} // namespace Kestrine::KESTRINE_SIMD_BUILD::Shader
