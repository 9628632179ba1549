/*
 * Turns colour and value operations into recipes by choosing a kernel and laying out its constants
 * as that kernel reads them. Channel values are moved from channel order into the lane order of
 * the pixel format first, because the kernels know only lanes. Operations on separate planes are
 * marked so that the pipeline passes all plane pointers in one call.
 */
#include "engine/framebuffer/fast/kernels/ValueKernels.h"
#include "engine/framebuffer/fast/recipes/Recipes.h"

#include <bit>

using namespace Kestrine;
using enum CUlFastDataType;

namespace {

// Equal units on both sides mean that the kernel writes as many vectors as it reads, in whole
// steps of the type's row alignment.
FastRecipe BuildFor(CUlFastDataType type, RecipeKernel kernel)
{
    return FastRecipe(kernel, AlignmentVectors(type), AlignmentVectors(type));
}

FastRecipe BuildForPlanes(RecipeKernel kernel)
{
    FastRecipe recipe = BuildFor(Float32, kernel);
    recipe.planeArrays = true;
    return recipe;
}

SPatternConstants Patterns(const FastPattern& first, const FastPattern& second = {})
{
    // The cast compiles only while SPatternConstants has exactly the size of two patterns. Its
    // members must also stay in this order.
    return std::bit_cast<SPatternConstants>(std::array{first, second});
}

} // namespace

FastRecipe BuildColourMatrix(const CUlMatrix3x4& matrix, CUlFastPixelFormat sourceFormat,
                             CUlFastPixelFormat destinationFormat, bool planar,
                             bool lastTwoRowsOnly)
{
    const SValueKernels& k = ValueKernels();
    const FastLanes from = GetChannelPositions(ResizePixelFormat(sourceFormat, 4));
    const FastLanes to = GetChannelPositions(ResizePixelFormat(destinationFormat, 4));
    SPlaneMatrixConstants forPlanes{};
    SPixelMatrixConstants forPixels{};
    for (size_t row = 0; row < 3; ++row) {
        for (size_t column = 0; column < 4; ++column) {
            forPlanes.rows[row][column] = static_cast<float>(matrix[row][column]);
            // Columns are indexed by source lane and then by destination lane. If red is in source
            // lane 2 and destination lane 0, matrix[0][0] goes to columns[2][0]. The fourth matrix
            // column lands in the source's alpha column, where the kernel expects the offset.
            forPixels.columns[from[column]][to[row]] = forPlanes.rows[row][column];
        }
    }
    // Minus one sets every bit, as the lane mask requires.
    forPixels.isAlpha[to[3]] = -1;

    // Interleaved pixels always get the full matrix; lastTwoRowsOnly matters only for planes.
    if (!planar)
        return BuildFor(Float32, k.ApplyColorMatrixF32x4[from[3]]).SetConstants(forPixels);
    return BuildForPlanes(lastTwoRowsOnly ? k.ApplyColorMatrixTwoRowsF32 : k.ApplyColorMatrixF32)
        .SetConstants(forPlanes);
}

FastRecipe BuildPlaneConvert(CUlFastChannelLayout layout)
{
    switch (layout) {
    case CUlFastChannelLayout::RGBA:
        // Each byte becomes a four-byte float, so two vectors read give eight written.
        return FastRecipe(ValueKernels().ConvertYCCKToRGBAF32x4, 2, 8);
    case CUlFastChannelLayout::HLS:
        return BuildForPlanes(ValueKernels().ConvertRGBToHLSF32);
    case CUlFastChannelLayout::HS:
        return BuildForPlanes(ValueKernels().ConvertRGBToHSF32);
    default:
        return {};
    }
}

FastRecipe BuildClamp(CUlFastDataType type, CUlFastPixelFormat format,
                      const std::array<CUlFastFrameBuffer::SRange, 4>& ranges)
{
    // The kernel for halves compares in float, so its bounds are encoded as Float32. It is also
    // chosen by name, because the two-byte kernel compares integers.
    const CUlFastDataType boundType = type == Float16 ? Float32 : type;
    std::array<uint32_t, 4> lows, highs;
    for (size_t channel = 0; channel < 4; ++channel) {
        lows[channel] = EncodeSample(boundType, ranges[channel].minimum);
        highs[channel] = EncodeSample(boundType, ranges[channel].maximum);
    }
    const SValueKernels& k = ValueKernels();
    return BuildFor(type, type == Float16 ? k.ClampF16x4 : KernelFor(k.Clamp, type))
        .SetConstants(Patterns(RepeatSamples(boundType, PlaceInLanes(format, lows)),
                               RepeatSamples(boundType, PlaceInLanes(format, highs))));
}

FastRecipe BuildInvert(CUlFastDataType type, const FastPattern& mask)
{
    const uint32_t largest = GetMaxSampleValue(type);
    // A largest value of zero selects the float kernel, which computes 1 - v instead of flipping
    // bits.
    if (largest == 0)
        return BuildFor(Float32, ValueKernels().InvertF32).SetConstants(Patterns(mask));
    FastPattern bits = RepeatSamples(type, {largest, largest, largest, largest});
    // Only bits that a sample can use and that the mask selects are flipped. A zero mask lane
    // keeps its channel.
    std::ranges::transform(bits, mask, bits.begin(), std::bit_and<uint8_t>());
    return FastRecipe(ValueKernels().InvertBits).SetConstants(Patterns(bits));
}

FastRecipe BuildMaskedSet(const FastPattern& keep, const FastPattern& set)
{
    return FastRecipe(ValueKernels().MaskedSet).SetConstants(Patterns(keep, set));
}

// A single pattern replaces every bit, so this form needs no source data, unlike the one with a
// keep mask.
FastRecipe BuildMaskedSet(const FastPattern& pattern)
{
    return FastRecipe(ValueKernels().FillPattern).SetConstants(Patterns(pattern));
}

FastRecipe BuildPower(CUlFastPixelFormat format, const std::array<float, 4>& exponents)
{
    return BuildFor(Float32, ValueKernels().PowerF32x4)
        .SetConstants(Patterns(std::bit_cast<FastPattern>(PlaceInLanes(format, exponents))));
}

FastRecipe BuildMinMax(CUlFastDataType type, uint32_t width)
{
    if (type != Float32 && type != Float16)
        return {};
    FastRecipe recipe =
        BuildFor(type, type == Float32 ? ValueKernels().RangeF32 : ValueKernels().RangeF16);
    // The output is a block of statistics, not a row. This mode stops the pipeline from fitting
    // the count to a destination row, and makes AddSteps send the output to the fourth buffer.
    recipe.countMode = FastRecipe::CountMode::Accumulate;
    return recipe.SetConstants(width);
}
