// The row kernels of raw Bayer mosaics: a half-size debayer that makes one pixel of each 2 x 2
// cell, and the merge of two rows lane by lane that rebuilds a mosaic row from colour planes.
#pragma once

#include "engine/framebuffer/fast/kernels/RecipeKernel.h"

namespace Kestrine {

struct SBayerKernels
{
    SimdBuild build;

    /// From the two rows of a cell row into three plane rows of half the width: the first row's
    /// even sample, the rounded-up mean of the diagonal pair, and the second row's odd sample. Of
    /// 8-bit samples, or of 16-bit ones with at most 15 significant bits.
    RecipeKernel DebayerHalf8, DebayerHalf16;
    /// Even lanes from the first of two rows, odd ones from the second, under the masks of an
    /// SPatternConstants.
    RecipeKernel InterleaveLanes;
};

KESTRINE_KERNEL_TABLE(SBayerKernels, BayerKernels)

} // namespace Kestrine
