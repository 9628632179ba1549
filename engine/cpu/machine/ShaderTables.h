// The shader machine's interpolating reads of four-channel tables. Coordinates run from 0 to 1 over
// a table; beyond that, and for NaN, they are clamped. For kernel files only.
#pragma once

#include "engine/cpu/machine/ShaderOps.h"

namespace Kestrine::KESTRINE_SIMD_BUILD::Shader {

namespace Tables {

// A place along one axis: the whole number of the lower texel, kept as a float, and the weight
// from 0 up to 1 of its neighbour.
struct AxisPosition
{
    F32 index, fraction;
};

KESTRINE_INLINE AxisPosition Locate(F32 coordinate, const SVMTextureAxis& axis)
{
    // Texel centres lie half a texel in, hence the -0.5: with size 4, coordinate 0.5 gives
    // position 1.5, so index 1 and fraction 0.5. Max must take the position first, since it
    // returns its second operand for NaN, which makes that 0. As the position is never negative,
    // truncating it rounds down.
    const F32 position = Min(Max(Mad(coordinate, axis.size, -0.5f), 0.0f), axis.linearLimit);
    const F32 index = Lanes::Truncate(position);
    return {index, position - index};
}

/// The first texel that each pixel reads.
class Corners
{
public:
    KESTRINE_INLINE Corners(const SVMTexture& table, F32 texelIndex) : mData(table.data)
    {
        constexpr float kTexelBytes = kVMComponents * sizeof(float);
        // Offsets are in bytes, so texel 5 starts at 80.
        Store(mOffsets, TruncateToInt(texelIndex * kTexelBytes));
    }

    /// Blends the texels `offset` bytes from the corners with their neighbours `step` further on.
    template <int kGroup>
    KESTRINE_INLINE F32 Blend(ptrdiff_t offset, ptrdiff_t step, F32 fraction) const
    {
        const uint8_t* low = mData + mOffsets[kGroup];
        // With four lanes this is the same pixel as low, and LoadTexelGroup ignores it; with eight
        // it is pixel kGroup + 4.
        const uint8_t* high = mData + mOffsets[HighLane(kGroup)];
        return Between<kGroup>(LoadTexelGroup(low + offset, high + offset),
                               LoadTexelGroup(low + offset + step, high + offset + step), fraction);
    }

    template <int kGroup>
    KESTRINE_INLINE static F32 Between(F32 from, F32 to, F32 fraction)
    {
        // The operands hold whole texels but the fraction has one lane per pixel, so it is spread
        // first: for group 1 of eight lanes, 1, 1, 1, 1, 5, 5, 5, 5.
        return Mad(to - from, SpreadOverGroup<kGroup>(fraction), from);
    }

private:
    const uint8_t* mData;
    uint32_t mOffsets[kPixels];
};

KESTRINE_INLINE Color ReadRow(const SVMTexture& table, F32 u, F32 rowStart)
{
    const AxisPosition x = Locate(u, table.x);
    // rowStart counts texels, not bytes, and must be whole.
    const Corners corners(table, x.index + rowStart);
    const ptrdiff_t step = table.x.step;
    return FromTexelGroups(
        corners.Blend<0>(0, step, x.fraction), corners.Blend<1>(0, step, x.fraction),
        corners.Blend<2>(0, step, x.fraction), corners.Blend<3>(0, step, x.fraction));
}

template <int kGroup>
KESTRINE_INLINE F32 Trilinear(const SVMTexture& table, const Corners& corners, F32 fx, F32 fy,
                              F32 fz)
{
    const ptrdiff_t dx = table.x.step, dy = table.y.step, dz = table.z.step;
    // Each slice takes two blends along x and one along y; the last blend, along z, joins the two
    // slices, so eight texels go into each pixel.
    const F32 near = Corners::Between<kGroup>(corners.Blend<kGroup>(0, dx, fx),
                                              corners.Blend<kGroup>(dy, dx, fx), fy);
    const F32 far = Corners::Between<kGroup>(corners.Blend<kGroup>(dz, dx, fx),
                                             corners.Blend<kGroup>(dz + dy, dx, fx), fy);
    return Corners::Between<kGroup>(near, far, fz);
}

} // namespace Tables

KESTRINE_SHARED Color Tex1D(const SVMTexture& table, F32 u)
{
    return Tables::ReadRow(table, u, F32{});
}

/// Interpolates along the one row in which v lies.
KESTRINE_SHARED Color Tex2D(const SVMTexture& table, F32 u, F32 v)
{
    // No half texel is taken off, because rows are picked and not blended: with 4 rows, v = 0.6
    // gives 2.4 and so row 2. NaN gives row 0.
    const F32 row = Lanes::Truncate(Min(Max(v * table.y.size, 0.0f), table.y.nearestLimit));
    return Tables::ReadRow(table, u, row * table.y.texelStep);
}

KESTRINE_SHARED Color Tex3D(const SVMTexture& table, const Color& coordinates)
{
    using namespace Tables;
    const auto [x, fx] = Locate(coordinates.x, table.x);
    const auto [y, fy] = Locate(coordinates.y, table.y);
    const auto [z, fz] = Locate(coordinates.z, table.z);
    // texelStep counts texels for this index, whereas step counts bytes for the neighbours in
    // Trilinear.
    const Corners corners(table, Mad(z, table.z.texelStep, Mad(y, table.y.texelStep, x)));
    return FromTexelGroups(
        Trilinear<0>(table, corners, fx, fy, fz), Trilinear<1>(table, corners, fx, fy, fz),
        Trilinear<2>(table, corners, fx, fy, fz), Trilinear<3>(table, corners, fx, fy, fz));
}

} // namespace Kestrine::KESTRINE_SIMD_BUILD::Shader
