/*
 * Resamples one row, a vector of pixels at a time. ResampleRow moves the sampling positions along
 * and gives each vector of them to Resample, which places a Window of taps on either axis, lets
 * SumTaps add up the weighted texels and scales the sums by the reciprocal of the total weight.
 * SumTaps has two forms; the one without bounds checks needs every tap of every pixel to lie in
 * the source.
 */
#include "engine/cpu/machine/WarpResampleRow.h"

#include "engine/cpu/machine/ShaderOps.h"

namespace Kestrine::KESTRINE_SIMD_BUILD::Shader {
namespace {

constexpr ptrdiff_t kPixelBytes = kVMComponents * sizeof(float);
/// Not zero, so that a pixel without any weight comes out as 0 instead of NaN.
constexpr float kInitialWeightSum = 1.4e-38f;
/// The horizontal weights of so many taps are looked up once and serve all rows.
constexpr int kColumnsAtOnce = 32;

/// The taps of kPixels pixels along one axis.
struct Window
{
    KESTRINE_INLINE Window(F32 position, const SWarpAxis& axis)
    {
        constexpr float kFarAway = 0x1p30f;
        // The first tap is the first whole pixel beyond position - support. At position 10.25 with
        // a support of 2 that is floor(8.25) + 1 = 9, and four taps cover 9 to 12, with `end` at
        // 13. The clamp keeps far positions within int32_t.
        const F32 start = Floor(Min(Max(position - axis.support, -kFarAway), kFarAway)) + 1.0f;
        const F32 end = start + static_cast<float>(axis.taps);
        const auto size = static_cast<float>(axis.size);
        Store(first, TruncateToInt(start));
        // In the same example (9 - 10.25) * 511.5 = -639.375, and each further tap adds 511.5.
        distance = (start - position) * axis.tableScale;
        touching = MaskBits(end > 0.0f) & MaskBits(start < size);
        inside = MaskBits(start >= 0.0f) & MaskBits(end <= size);
    }

    int32_t first[kPixels];
    F32 distance; ///< of the first tap, in table entries
    int touching; ///< a bit for each pixel with a tap in the source
    int inside;   ///< a bit for each pixel with no tap outside
};

KESTRINE_INLINE F32 WeightAt(const float* weights, F32 distance)
{
    // One half of the filter serves both sides, so the sign is dropped. The limit of 1023 keeps
    // far taps on the table's last entry.
    const auto entries = TruncateToInt(Min(Abs(distance), kWarpWeightCount - 1));
    F32 result{};
#pragma GCC unroll 8
    for (int i = 0; i < kPixels; ++i)
        result[i] = weights[entries[i]];
    return result;
}

/// Weighted sums of texels, kept in texel groups.
struct Sums
{
    /// `texelOf(pixel)` tells where that pixel's tap lies.
    template <class Locate>
    KESTRINE_INLINE void Add(F32 weight, const Locate& texelOf)
    {
        // Each field holds whole RGBA texels for the pixels of one group, not one colour
        // component, so texels are added as they lie in memory.
        groups.x = Added<0>(groups.x, weight, texelOf);
        groups.y = Added<1>(groups.y, weight, texelOf);
        groups.z = Added<2>(groups.z, weight, texelOf);
        groups.w = Added<3>(groups.w, weight, texelOf);
        total += weight;
    }

    template <int kGroup, class Locate>
    KESTRINE_INLINE static F32 Added(F32 sum, F32 weight, const Locate& texelOf)
    {
        return Mad(SpreadOverGroup<kGroup>(weight),
                   LoadTexelGroup(texelOf(kGroup), texelOf(HighLane(kGroup))), sum);
    }

    Color groups{};
    F32 total = Splat<F32>(kInitialWeightSum);
};

template <bool kAllInside>
KESTRINE_INLINE Sums SumTaps(const float* weights, const WarpRowParams& p, const uint8_t* source,
                             const Window& columns, const Window& rows)
{
    static constexpr float kTransparent[kVMComponents] = {};
    ptrdiff_t corners[kPixels] = {};
    if constexpr (kAllInside)
        for (int i = 0; i < kPixels; ++i)
            corners[i] = rows.first[i] * p.rowStep + columns.first[i] * kPixelBytes;

    Sums sums;
    // dx runs on through the batches of columns, while dy starts again for each, since every batch
    // goes over all the rows. 70 taps make batches of 32, 32 and 6.
    F32 dx = columns.distance;
    for (int64_t left = 0; left < p.x.taps; left += kColumnsAtOnce) {
        const int count = p.x.taps - left < kColumnsAtOnce ? p.x.taps - left : kColumnsAtOnce;
        F32 columnWeights[kColumnsAtOnce];
        for (int j = 0; j < count; ++j, dx += p.x.tableScale)
            columnWeights[j] = WeightAt(weights, dx);

        F32 dy = rows.distance;
        for (int64_t k = 0; k < p.y.taps; ++k, dy += p.y.tableScale) {
            const F32 rowWeight = WeightAt(weights, dy);
            for (int j = 0; j < count; ++j)
                sums.Add(columnWeights[j] * rowWeight, [&](int i) -> const void* {
                    if constexpr (kAllInside)
                        return source + (k * p.rowStep + (left + j) * kPixelBytes) + corners[i];
                    const int64_t x = columns.first[i] + left + j, y = rows.first[i] + k;
                    if (x < 0 || x >= p.x.size || y < 0 || y >= p.y.size)
                        return kTransparent;
                    return source + y * p.rowStep + x * kPixelBytes;
                });
        }
    }
    return sums;
}

/// kPixels pixels.
KESTRINE_INLINE void Resample(const float* weights, const WarpRowParams& p, const uint8_t* source,
                              F32 x, F32 y, float* pixels)
{
    constexpr int kAllPixels = (1 << kPixels) - 1;
    const Window columns(x, p.x), rows(y, p.y);
    Sums sums;
    // One pixel with a tap outside sends the whole vector to the checked form. If no pixel's
    // window meets the source on both axes, the sums keep their initial values and the pixels come
    // out as 0.
    if ((columns.inside & rows.inside) == kAllPixels)
        sums = SumTaps<true>(weights, p, source, columns, rows);
    else if (columns.touching & rows.touching)
        sums = SumTaps<false>(weights, p, source, columns, rows);

    const F32 scale = Rcp(sums.total);
    StoreGroups(pixels, sums.groups.x * SpreadOverGroup<0>(scale),
                sums.groups.y * SpreadOverGroup<1>(scale),
                sums.groups.z * SpreadOverGroup<2>(scale),
                sums.groups.w * SpreadOverGroup<3>(scale));
}

void ResampleRow(const float* weights, float* destination, const float* destinationEnd,
                 const WarpRowParams& parameters, const void* source)
{
    constexpr int kVectors = kWarpBlockPixels / kPixels;
    constexpr ptrdiff_t kVectorFloats = kPixels * kVMComponents;
    F32 x[kVectors], y[kVectors];
    __builtin_memcpy(x, parameters.x.positions, sizeof x);
    __builtin_memcpy(y, parameters.y.positions, sizeof y);

    const ptrdiff_t floats = destinationEnd - destination;
    // Each vector keeps its own positions and moves by a whole block: with 4-pixel vectors, part 0
    // makes pixels 0 to 3, then 8 to 11. The step is added before use because the positions start
    // one block early.
    for (ptrdiff_t done = 0, part = 0; done < floats;
         done += kVectorFloats, part = (part + 1) % kVectors) {
        x[part] += parameters.x.blockStep;
        y[part] += parameters.y.blockStep;
        float tail[kVectorFloats];
        // 13 pixels are 52 floats: with 8-pixel vectors the second starts at float 32, and only 20
        // floats are copied from `tail`, so nothing past the end is written.
        const bool whole = floats - done >= kVectorFloats;
        Resample(weights, parameters, static_cast<const uint8_t*>(source), x[part], y[part],
                 whole ? destination + done : tail);
        if (!whole)
            __builtin_memcpy(destination + done, tail, (floats - done) * sizeof(float));
    }
}

} // namespace
} // namespace Kestrine::KESTRINE_SIMD_BUILD::Shader

namespace Kestrine::KESTRINE_SIMD_BUILD {
const SWarpKernels kWarpKernels = {.build = kThisBuild, .ResampleRow = Shader::ResampleRow};
}
