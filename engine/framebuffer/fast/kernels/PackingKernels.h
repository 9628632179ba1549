// The row kernels between the fast frame buffer's pixels and the packed layouts of the outside.
#pragma once

#include "engine/framebuffer/fast/kernels/RecipeKernel.h"

namespace Kestrine {

/// A kernel with the vectors that one step of it reads and writes.
struct SPackingKernel
{
    RecipeKernel kernel;
    uint32_t inputUnits, outputUnits;
};

struct SPackingKernels
{
    SimdBuild build;

    /// To 16-bit samples.
    SPackingKernel SubtractSaturated16, UnpackFields12To16, UnpackPacked12LETo16,
        UnpackPacked12BETo16, UnpackPacked14BETo16, UnpackPacked10LETo16, UnpackPacked10BETo16,
        UnpackWord10DescendingTo16, UnpackWord10AscendingTo16, UnpackWord10LowTo16,
        UnpackWord10ToPixel16x4, Decompand12To16;

    /// These move bytes and then set the bits of SPatternConstants::first, which give the alpha.
    /// The arrays are for samples of 1, 2 and 4 bytes.
    SPackingKernel ExpandRGBToRGBA[3], Widen8To16, KeepLowHalves, KeepHighHalves, RegroupPairs16,
        RegroupPairsOpaque16, Unpack422[2], Unpack422Alpha16, PackFourToThree[3];

    SPackingKernel PackWord10From16x4, PackWord10From16x3;

    /// These two take the width, as uint32_t.
    RecipeKernel InterpolateChromaH16x4, InterpolateChromaHF32x4;
    /// From the row above, the row below and the row to complete.
    RecipeKernel InterpolateChromaVF32x4;
};

KESTRINE_KERNEL_TABLE(SPackingKernels, PackingKernels)

} // namespace Kestrine
