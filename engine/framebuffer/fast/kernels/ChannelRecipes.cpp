/*
 * Turns requests about channels, byte order, copying and mirroring into recipes: a kernel, the
 * vectors one step reads and writes, and the constants the kernel loads back. Kernels come from
 * the tables of the running build, except CopyRow and MirrorRow, which wrap memory routines.
 * Requests with nothing to do or no matching kernel yield an empty recipe.
 */
#include "engine/foundation/memory/MemoryKernels.h"
#include "engine/framebuffer/fast/kernels/ChannelKernels.h"
#include "engine/framebuffer/fast/recipes/Recipes.h"

#include <bit>

using namespace Kestrine;

namespace {

void CopyRow(void* destination, const void* source, uint32_t count, const void* constants)
{
    uint32_t tailBytes;
    std::memcpy(&tailBytes, constants, sizeof tailBytes);
    // The tail covers bytes beyond the last whole vector. Widening the count first keeps the
    // product from wrapping at 32 bits.
    std::memmove(destination, source, size_t{count} * kFastVectorBytes + tailBytes);
}

struct SMirrorConstants
{
    void (*reverse)(void* row, size_t count);
    size_t width;
};

// Works in place and ignores the vector count, since the width in the constants is exact and
// padding must not be mirrored into the row.
void MirrorRow(void* row, const void*, uint32_t, const void* constants)
{
    SMirrorConstants c;
    std::memcpy(&c, constants, sizeof c);
    c.reverse(row, c.width);
}

FastRecipe BuildSplitRecipe(const SKernelsBySize& kernels, CUlFastDataType type)
{
    return FastRecipe(KernelFor(kernels, type), AlignmentVectors(type), AlignmentVectors(type) / 4);
}

} // namespace

FastRecipe BuildSplitPlanes(CUlFastDataType type, bool threePlanes)
{
    const SChannelKernels& k = ChannelKernels();
    return BuildSplitRecipe(threePlanes ? k.DeinterleaveRowToThree : k.DeinterleaveRow, type);
}

FastRecipe BuildExtractChannel(CUlFastDataType type, uint32_t lane)
{
    if (lane >= 4)
        return {};
    return BuildSplitRecipe(ChannelKernels().ExtractChannel, type).SetConstants(lane);
}

FastRecipe BuildInterleavePlanes(CUlFastDataType type, bool constantFourth)
{
    return FastRecipe(KernelFor(ChannelKernels().InterleavePlanes, type),
                      AlignmentVectors(type) / 4, AlignmentVectors(type))
        .SetConstants(constantFourth);
}

FastRecipe BuildChannelReorder(CUlFastPixelFormat relation, CUlFastDataType type)
{
    // RGBA would be the identity, and the kernel handles four-lane pixels only.
    if (relation == CUlFastPixelFormat::RGBA || GetChannelCount(relation) != 4)
        return {};
    return FastRecipe(KernelFor(ChannelKernels().ReorderChannels, type), AlignmentVectors(type),
                      AlignmentVectors(type))
        .SetConstants(std::bit_cast<SReorderConstants>(PixelFormatLanes(relation)));
}

FastRecipe BuildByteSwap(FastSwapKind kind)
{
    switch (kind) {
    case FastSwapKind::Bits16:
        return FastRecipe(ChannelKernels().SwapSampleBytes16);
    case FastSwapKind::Bits32:
        return FastRecipe(ChannelKernels().SwapSampleBytes32);
    case FastSwapKind::Bits64:
        return FastRecipe(ChannelKernels().SwapSampleBytes64);
    default:
        return {};
    }
}

FastRecipe BuildRowCopy(uint32_t tailBytes)
{
    return FastRecipe(CopyRow).SetConstants(tailBytes);
}

FastRecipe BuildRowDuplicate()
{
    return FastRecipe(ChannelKernels().DuplicateRow);
}

FastRecipe BuildMirror(CUlFastDataType type, bool planar, bool exchangeRows, uint32_t width)
{
    // Exchanging rows moves plain bytes, so neither the type nor the width matters.
    if (exchangeRows)
        return FastRecipe(ChannelKernels().ExchangeRows);
    const SMemoryKernels& k = MemoryKernels();
    const std::array bySize{k.ReverseRow8, k.ReverseRow16, k.ReverseRow32, k.ReverseRow64,
                            k.ReverseRow};
    // The element is a whole pixel unless planar, so channels keep their order. Its size is a
    // power of two that picks the routine: 2-byte samples in four channels make 8 bytes, hence
    // index 3, ReverseRow64.
    const uint32_t elementBytes = GetBytesPerSample(type) * (planar ? 1 : 4);
    return FastRecipe(MirrorRow).SetConstants(
        SMirrorConstants{bySize[std::countr_zero(elementBytes)], width});
}
