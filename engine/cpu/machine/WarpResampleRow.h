// The inner loop of the affine warp: one row of RGBA float pixels, resampled with a separable
// filter. Taps outside the source add weight but no colour, so the picture fades at its edges.
#pragma once

#include "engine/foundation/simd/SimdBuild.h"

#include <cstddef>
#include <cstdint>

/// Entry i of the weight table is the filter at i / 1023 of its radius.
inline constexpr int kWarpWeightCount = 1024;
inline constexpr int kWarpBlockPixels = 8;

/// One direction of the source, in its pixels. Pixel i lies at position i, counted from the top
/// left.
struct SWarpAxis
{
    /// Where the pixels of the block *before* the row's first one sample. Set for every row.
    float positions[kWarpBlockPixels];
    float blockStep;  ///< from one block to the next: 8 times the step of one pixel
    float support;    ///< half the width of the window of taps
    float tableScale; ///< 1023 / support
    int32_t taps;     ///< at least 1
    int32_t size;     ///< of the source
};

struct WarpRowParams
{
    SWarpAxis x, y;
    ptrdiff_t rowStep; ///< bytes from a source row to the one below it; negative if bottom-up
};

/// Writes exactly the pixels from `destination` to `destinationEnd`. `source` is the top row's
/// first pixel. Nothing needs to be aligned, and positions may be anything, NaN included.
void WarpResampleRow(const float* weights, float* destination, const float* destinationEnd,
                     const WarpRowParams& parameters, const void* source);

namespace Kestrine {

struct SWarpKernels
{
    SimdBuild build;
    /// Must run rounding down.
    decltype(&WarpResampleRow) ResampleRow;
};

KESTRINE_KERNEL_TABLE(SWarpKernels, WarpKernels)

} // namespace Kestrine
