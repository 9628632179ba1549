/*
 * Turns import and export codes, together with a sample type, into recipes that pair a packing
 * kernel with the numbers of vectors it takes in and gives out. The builders look up the format,
 * choose an entry of the kernel table and wrap it with a local helper; one of the helpers also
 * attaches an opaque alpha as constants. Where no case applies, most builders answer with an empty
 * recipe.
 */
#include "engine/framebuffer/fast/kernels/PackingKernels.h"
#include "engine/framebuffer/fast/recipes/Recipes.h"

using namespace Kestrine;

namespace {

FastRecipe ToRecipe(const SPackingKernel& entry)
{
    return FastRecipe(entry.kernel, entry.inputUnits, entry.outputUnits);
}

// The constants are one pixel with zeros in the first three samples and an alpha of 1 in the
// fourth, encoded for the type, so the same kernel can serve different depths of one sample size.
FastRecipe ToOpaqueRecipe(const SPackingKernel& entry, CUlFastDataType type)
{
    return ToRecipe(entry).SetConstants(RepeatSamples(type, {0, 0, 0, EncodeSample(type, 1)}));
}

// Samples of 1, 2 and 4 bytes give 0, 1 and 2, the places in kernel arrays that are ordered by
// size.
size_t SizeIndex(CUlFastDataType type)
{
    return GetBytesPerSample(type) / 2;
}

} // namespace

FastRecipe BuildImportUnpack(FastImportCode code)
{
    const SImportFormat* format = FindImportFormat(code);
    if (!format)
        return {};
    const SPackingKernels& k = PackingKernels();
    // In the order of SImportFormat::Unpacking.
    const SPackingKernel kernels[] = {{nullptr, 4, 4},
                                      k.SubtractSaturated16,
                                      k.UnpackFields12To16,
                                      k.UnpackPacked12LETo16,
                                      k.UnpackPacked12BETo16,
                                      k.UnpackPacked14BETo16,
                                      k.UnpackPacked10LETo16,
                                      k.UnpackPacked10BETo16,
                                      k.UnpackWord10DescendingTo16,
                                      k.UnpackWord10AscendingTo16,
                                      k.UnpackWord10LowTo16,
                                      k.UnpackWord10ToPixel16x4,
                                      k.Decompand12To16};
    // The enumerator is the index and is not checked, so a new kind of unpacking needs its entry
    // at the matching place above.
    return ToRecipe(kernels[static_cast<size_t>(format->unpacking)]);
}

FastRecipe BuildImportReorder(FastImportCode code, CUlFastDataType type)
{
    using enum SImportFormat::Regrouping;
    const SImportFormat* format = FindImportFormat(code);
    const SPackingKernels& k = PackingKernels();
    // An unknown code counts as None and ends in the empty recipe.
    switch (format ? format->regrouping : None) {
    case AddAlpha:
        return ToOpaqueRecipe(k.ExpandRGBToRGBA[SizeIndex(type)], type);
    case Spread:
        return ToRecipe(k.Widen8To16);
    case LowHalves:
        return ToRecipe(k.KeepLowHalves);
    case HighHalves:
        return ToRecipe(k.KeepHighHalves);
    case Unmix:
        return ToRecipe(k.RegroupPairs16);
    case UnmixOpaque:
        return ToOpaqueRecipe(k.RegroupPairsOpaque16, type);
    case Decompand:
        return ToRecipe(k.Decompand12To16);
    default:
        return {};
    }
}

FastRecipe BuildImportTwoChannel(FastImportCode code, CUlFastDataType type)
{
    const SImportFormat* format = FindImportFormat(code);
    if (!format || format->target != SImportFormat::Target::Interleaved ||
        format->layout != CUlFastChannelLayout::YCbCrA422)
        return {};
    // A type fixed by the format overrides the caller's. This has to come first, since the Float32
    // test and the choice by size depend on the final type.
    if (format->type != CUlFastDataType::None)
        type = format->type;
    if (type == CUlFastDataType::Float32)
        return {};
    if (code == FastImportCode::PairsAlphaWords)
        return ToRecipe(PackingKernels().Unpack422Alpha16);
    return ToOpaqueRecipe(PackingKernels().Unpack422[SizeIndex(type)], type);
}

FastRecipe BuildInterpolateAlternate(CUlFastDataType type, bool horizontal, uint32_t width)
{
    const SPackingKernels& k = PackingKernels();
    RecipeKernel kernel = nullptr;
    // The order matters: Float32 has kernels for both directions, the other types from UInt16 up
    // only for the horizontal one. Otherwise, as for UInt16 vertically, the kernel stays null
    // although units and width are still set.
    if (type == CUlFastDataType::Float32)
        kernel = horizontal ? k.InterpolateChromaHF32x4 : k.InterpolateChromaVF32x4;
    else if (type >= CUlFastDataType::UInt16 && horizontal)
        kernel = k.InterpolateChromaH16x4;
    return FastRecipe(kernel, AlignmentVectors(type), AlignmentVectors(type)).SetConstants(width);
}

FastRecipe BuildPackPixels(FastExportCode code, CUlFastDataType type)
{
    // Only ThreeSamples depends on the type; the word formats have one kernel each.
    switch (code) {
    case FastExportCode::ThreeSamples:
        return ToRecipe(PackingKernels().PackFourToThree[SizeIndex(type)]);
    case FastExportCode::RGBWords:
        return ToRecipe(PackingKernels().PackWord10From16x4);
    case FastExportCode::SampleWords:
        return ToRecipe(PackingKernels().PackWord10From16x3);
    default:
        return {};
    }
}
