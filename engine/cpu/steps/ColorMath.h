// Small formulas on colours that many steps share. For kernel files only.
#pragma once

#include "engine/cpu/steps/Step.h"

namespace Kestrine::KESTRINE_SIMD_BUILD::Shader {

inline constexpr float kLog10Of2 = 0.30102999566398f;

KESTRINE_INLINE F32 MaxOfRgb(const Color& c)
{
    return Max(Max(c.x, c.y), c.z);
}

KESTRINE_INLINE F32 MinOfRgb(const Color& c)
{
    return Min(Min(c.x, c.y), c.z);
}

/// Scales the distance from a grey level, which changes the saturation.
template <class Factor>
KESTRINE_INLINE Color ScaleAbout(const Color& c, F32 grey, const Factor& factor)
{
    return Mad(c - grey, factor, grey);
}

template <class Weights, class Factor>
KESTRINE_INLINE Color Saturate(const Color& c, const Weights& lumaWeights, const Factor& factor)
{
    return ScaleAbout(c, Dot3(c, lumaWeights), factor);
}

/// A 3 x 3 matrix, as three constants. Alpha passes through.
KESTRINE_INLINE Color Transform(const Color& c, const ConstantList<3>& rows)
{
    return {Dot3(c, rows.items[0]), Dot3(c, rows.items[1]), Dot3(c, rows.items[2]), c.w};
}

/// The same with each row's w added.
KESTRINE_INLINE Color TransformAffine(const Color& c, const Color (&rows)[3])
{
    return {Dot3H(c, rows[0]), Dot3H(c, rows[1]), Dot3H(c, rows[2]), c.w};
}

/// What a colour loses when it is clamped to 0..1 for a table, to be put back afterwards.
struct OverRange
{
    KESTRINE_INLINE explicit OverRange(const Color& c)
        : original(c), clamped(Clamp01(c)), excess(c - clamped)
    {}

    /// Continues `mapped`, the image of the clamped colour, in straight lines outside 0..1.
    KESTRINE_INLINE Color Restore(const Color& mapped) const
    {
        return Mad(Select(original, 1.0f - mapped, mapped), excess, mapped);
    }

    Color original, clamped, excess;
};

} // namespace Kestrine::KESTRINE_SIMD_BUILD::Shader
