// The row kernels that move samples without changing them.
#pragma once

#include "engine/framebuffer/fast/kernels/RecipeKernel.h"

namespace Kestrine {

/// Lane k of every pixel is taken from lane `sourceLanes[k]`.
struct SReorderConstants
{
    uint8_t sourceLanes[4];
};

struct SChannelKernels
{
    SimdBuild build;

    SKernelsBySize DeinterleaveRow, DeinterleaveRowToThree;
    /// Takes a bool: whether the fourth source is one vector that serves the whole row.
    SKernelsBySize InterleavePlanes;
    /// Takes the lane, as uint32_t.
    SKernelsBySize ExtractChannel;
    SKernelsBySize ReorderChannels;
    RecipeKernel SwapSampleBytes16, SwapSampleBytes32, SwapSampleBytes64;
    RecipeKernel DuplicateRow;
    /// Writes its source as well.
    RecipeKernel ExchangeRows;
};

KESTRINE_KERNEL_TABLE(SChannelKernels, ChannelKernels)

} // namespace Kestrine
