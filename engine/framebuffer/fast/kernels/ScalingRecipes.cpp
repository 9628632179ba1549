/*
 * Picks a scaling kernel by layout, sample size and filter, then binds it to its constants and to
 * the vectors it reads and writes in one step. A case that no kernel serves gives an empty recipe,
 * which tests false, so callers must check the result before they use it.
 */
#include "engine/framebuffer/fast/kernels/ScalingKernels.h"
#include "engine/framebuffer/fast/recipes/Recipes.h"

using namespace Kestrine;

namespace {

const SRowScalingKernels& RowKernels(bool planar)
{
    return planar ? ScalingKernels().planar : ScalingKernels().interleaved;
}

} // namespace

FastRecipe BuildHorizontalResample(CUlFastDataType type, bool planar, FastFilter filter,
                                   uint32_t start, uint32_t step, uint32_t maxPosition)
{
    const bool linear = filter == FastFilter::Bilinear || filter == FastFilter::Pyramid;
    const RecipeKernel linearKernel = KernelFor(RowKernels(planar).ResampleRowLinear, type);
    if (linear && (type == CUlFastDataType::Float16 || !linearKernel))
        return {};

    // A position limit below this leaves no second sample to blend with, so even a linear filter
    // then takes the nearest kernel.
    const bool hasNeighbour = maxPosition >= kPositionHalf;
    FastRecipe recipe(linear && hasNeighbour
                          ? linearKernel
                          : KernelFor(RowKernels(planar).ResampleRowNearest, type),
                      AlignmentVectors(type), AlignmentVectors(type));
    recipe.countMode = FastRecipe::CountMode::Destination;
    return recipe.SetConstants(SResampleConstants{start, step, maxPosition});
}

FastRecipe BuildRowBlend(CUlFastDataType type, uint16_t weight)
{
    if (type == CUlFastDataType::Float16)
        return {};
    const SScalingKernels& k = ScalingKernels();
    const SKernelsBySize& kernels = weight == kBlendHalf            ? k.AverageRows
                                    : weight == kBlendThreeQuarters ? k.BlendRowsThreeQuarters
                                                                    : k.BlendRows;
    // The weight goes in twice, as an integer and as a fraction of 65535: a weight of 65535 gives
    // 1.0.
    return FastRecipe(KernelFor(kernels, type), AlignmentVectors(type), AlignmentVectors(type))
        .SetConstants(SBlendConstants{weight, weight * (1.0f / UINT16_MAX)});
}

FastRecipe BuildHorizontalHalveDouble(CUlFastDataType type, bool planar, bool doubling,
                                      uint32_t sourceWidth)
{
    if (type == CUlFastDataType::Float16)
        return {};
    const uint32_t units = AlignmentVectors(type);
    // Halving writes half the vectors it reads: with four units, four go in and two come out.
    // Doubling swaps the two numbers.
    if (!doubling)
        return FastRecipe(KernelFor(RowKernels(planar).HalveRow, type), units, units / 2);
    return FastRecipe(KernelFor(RowKernels(planar).DoubleRow, type), units / 2, units)
        .SetConstants(sourceWidth - 1);
}

FastRecipe BuildHalveTwoRows(CUlFastDataType type, bool planar)
{
    FastRecipe recipe = BuildHorizontalHalveDouble(type, planar, false, 0);
    // Both halving kernels advance alike, so only the kernel is exchanged. The test keeps an empty
    // recipe empty.
    if (recipe)
        recipe.kernel = KernelFor(RowKernels(planar).HalveTwoRows, type);
    return recipe;
}
