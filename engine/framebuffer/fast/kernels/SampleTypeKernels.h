// The row kernels that change the type of samples.
#pragma once

#include "engine/framebuffer/fast/kernels/RecipeKernel.h"

namespace Kestrine {

/// By lane: what integers are multiplied by to give floats, or floats in 0..1 to give integers.
struct SScaleConstants
{
    float scale[4];
};

struct SSampleTypeKernels
{
    SimdBuild build;

    /// These take SScaleConstants. Integers are clamped and rounded to nearest even; NaN gives 0.
    RecipeKernel Convert8ToF32, Convert16ToF32, ConvertF32To8, ConvertF32To16;
    /// Clamps to the finite halves, NaN to the lowest, and rounds to nearest even.
    RecipeKernel ConvertF32ToF16;
    /// Null without F16C.
    RecipeKernel ConvertF16ToF32, ConvertF16To8, ConvertF16To16, Convert8ToF16, Convert16ToF16;

    /// These take the number of bits to shift by, as uint32_t. Widening copies the lowest bit into
    /// the new ones, so that the largest value stays the largest.
    RecipeKernel Convert16To8, Convert8To16, Narrow16, Widen16;
};

KESTRINE_KERNEL_TABLE(SSampleTypeKernels, SampleTypeKernels)

} // namespace Kestrine
