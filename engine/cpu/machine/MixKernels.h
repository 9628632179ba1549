// The kernels that fade a computed row of RGBA floats back toward its source row:
// out = (out - source) * factor + source, for red, green and blue.
#pragma once

#include "engine/foundation/simd/SimdBuild.h"

#include <cstddef>

namespace Kestrine {

/// Takes any count and any alignment. `mask` may be null where the factor has none.
using MixRowKernel = void (*)(float* output, const float* source, const float* mask,
                              size_t pixelCount, float opacity);

/// The factor is the opacity times what the name says; Inv stands for one minus.
struct SMixKernels
{
    SimdBuild build;
    MixRowKernel MixRowOpacity, MixRowMask, MixRowInvMask;
    MixRowKernel MixRowAlpha, MixRowAlphaMask, MixRowAlphaInvMask;
    MixRowKernel MixRowInvAlpha, MixRowInvAlphaMask, MixRowInvAlphaInvMask;
};

KESTRINE_KERNEL_TABLE(SMixKernels, MixKernels)

} // namespace Kestrine
