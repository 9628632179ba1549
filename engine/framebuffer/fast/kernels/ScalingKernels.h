// The row kernels behind resizing. An element is a sample of a plane, or a whole pixel.
#pragma once

#include "engine/framebuffer/fast/kernels/RecipeKernel.h"

namespace Kestrine {

/// Source positions are in fixed point.
inline constexpr int kPositionBits = 12;
inline constexpr uint32_t kPositionOne = 1 << kPositionBits;
inline constexpr uint32_t kPositionHalf = kPositionOne / 2;

struct SResampleConstants
{
    uint32_t start;
    uint32_t step;
    uint32_t maxPosition;
};

/// The share of the second row: out of 65535 for integers, of which 8-bit samples take the high
/// byte, and out of 1 for floats.
struct SBlendConstants
{
    uint32_t weight;
    float floatWeight;
};

struct SRowScalingKernels
{
    /// These take SResampleConstants and count the vectors written.
    SKernelsBySize ResampleRowNearest, ResampleRowLinear;
    /// The second halves the mean of two rows.
    SKernelsBySize HalveRow, HalveTwoRows;
    /// Takes the index of the last source element, as uint32_t.
    SKernelsBySize DoubleRow;
};

struct SScalingKernels
{
    SimdBuild build;

    SRowScalingKernels planar, interleaved;
    /// From two rows; the destination may be one of them.
    SKernelsBySize AverageRows, BlendRowsThreeQuarters, BlendRows;
};

KESTRINE_KERNEL_TABLE(SScalingKernels, ScalingKernels)

} // namespace Kestrine
