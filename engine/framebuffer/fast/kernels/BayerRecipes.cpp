/*
 * Chooses the kernel, its constants and the shape of its step for splitting a Bayer mosaic into
 * planes and for merging two rows lane by lane; an unsupported sample type gets an empty recipe.
 */
#include "engine/framebuffer/fast/kernels/BayerKernels.h"
#include "engine/framebuffer/fast/recipes/Recipes.h"

using namespace Kestrine;

FastRecipe BuildBayerSplit(CUlFastDataType type)
{
    const SBayerKernels& k = BayerKernels();
    // The full 16 bits would not survive the signed packing; floats and halves are not integers.
    const bool fewerBits = type >= CUlFastDataType::UInt15 && type <= CUlFastDataType::UInt9;
    if (type != CUlFastDataType::UInt8 && !fewerBits)
        return {};
    FastRecipe recipe(type == CUlFastDataType::UInt8 ? k.DebayerHalf8 : k.DebayerHalf16, 2, 1);
    recipe.planeArrays = true;
    return recipe;
}

FastRecipe BuildInterleaveLanes(CUlFastDataType type)
{
    const uint32_t laneBytes = type == CUlFastDataType::UInt8     ? 1
                               : type == CUlFastDataType::Float32 ? 4
                                                                  : 2;
    SPatternConstants masks{};
    // With two-byte lanes, bytes 0 and 1 are set in the first mask and bytes 2 and 3 in the
    // second, so no byte is in both.
    for (uint32_t i = 0; i < kFastVectorBytes; ++i)
        (i / laneBytes % 2 == 0 ? masks.first : masks.second)[i] = 0xFF;
    return FastRecipe(BayerKernels().InterleaveLanes).SetConstants(masks);
}
