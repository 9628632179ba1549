// The tables of curves that shader templates fill: rows of 1024 texels, each channel a curve over
// 0..1. For kernel files only.
#pragma once

#include "engine/cpu/steps/ColorMath.h"

namespace Kestrine::KESTRINE_SIMD_BUILD::Shader {

/// From a curve's input to the table coordinate.
inline constexpr float kCurveScale = 0.999755859375f, kCurveOffset = 0.00048828125f;
/// Tone curves are indexed by the value to this power.
inline constexpr float kCurveGamma = 0.454545454545f;

/// Scale and offset again, as they are loaded for the three channels' reads of one row.
constexpr auto ChannelCoordinates(float row)
{
    return Constants(Xyzw(kCurveScale, kCurveScale, kCurveScale, 0),
                     Xyzw(kCurveOffset, kCurveOffset, kCurveOffset, row));
}

template <class T>
KESTRINE_INLINE auto CurveCoordinate(const T& input)
{
    return Mad(input, kCurveScale, kCurveOffset);
}

KESTRINE_INLINE Color Encoded(const Color& c)
{
    return PowRgb(c, kCurveGamma);
}

/// `row` is a coordinate from 0 to 1.
struct Curves : Step
{
    bool wanted = true;
    uint32_t unit = 2;
    SVMTexture table = Table(unit, VMTextureTarget::Table2D, wanted);

    /// All four curves of the row at one input.
    KESTRINE_INLINE Color At(F32 input, float row) const
    {
        return Tex2D(table, CurveCoordinate(input), Splat<F32>(row));
    }

    /// x, y and z each through the curve of its own channel.
    KESTRINE_SHARED Color ByChannel(const Color& input, float row) const
    {
        return {At(input.x, row).x, At(input.y, row).y, At(input.z, row).z, input.w};
    }

    /// x, y and z all through one curve.
    KESTRINE_SHARED Color Through(F32 Color::*curve, const Color& input, float row) const
    {
        return {At(input.x, row).*curve, At(input.y, row).*curve, At(input.z, row).*curve, input.w};
    }

    KESTRINE_SHARED Color AtEncodedLuma(const Color& c, const Color& lumaWeights, float row) const
    {
        return At(Pow(Dot3(c, lumaWeights), kCurveGamma), row);
    }
};

} // namespace Kestrine::KESTRINE_SIMD_BUILD::Shader
