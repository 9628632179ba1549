// How a fast frame buffer writes its pixels into rows outside the engine.
#include "engine/framebuffer/fast/recipes/CRowPipeline.h"
#include "engine/framebuffer/fast/recipes/Recipes.h"

using enum FastExportCode;

namespace {

constexpr uint32_t kWordBytes = 4;
constexpr uint32_t kSamplesInWord = 3;
/// A multiple of the steps that follow, so that all they read has been written.
constexpr uint32_t kZeroedUnits = 12;

/// Copies the bytes that the constants count, and zeros in place of the padding.
void CopyWithoutPadding(void* destination, const void* source, uint32_t count,
                        const void* constants)
{
    uint32_t bytes;
    std::memcpy(&bytes, constants, sizeof bytes);
    std::memmove(destination, source, bytes);
    std::memset(static_cast<uint8_t*>(destination) + bytes, 0,
                size_t{count} * kFastVectorBytes - bytes);
}

/// `shape` has the samples' final type. 0 for a code that is unknown, or that needs whole pixels.
uint32_t ExportedRowBytes(FastExportCode code, const SFastShape& shape)
{
    const uint32_t samples = shape.width * (shape.planar ? 1 : 4);
    switch (code) {
    case Native:
    case AllSamples:
        return shape.GetRowBytes();
    case ThreeSamples:
        return shape.planar ? 0 : shape.GetRowBytes() / 4 * 3;
    case RGBWords:
        return shape.planar ? 0 : shape.width * kWordBytes;
    case SampleWords:
        return (samples + kSamplesInWord - 1) / kSamplesInWord * kWordBytes;
    default:
        return 0;
    }
}

} // namespace

bool CUlFastFrameBuffer::ExportPixels(const SExportDescriptor& d) const
{
    const bool inWords = d.targetCode >= RGBWords;
    const bool ownType = d.targetCode == Native || d.targetType == CUlFastDataType::None;
    const SFastShape shape = mShape.WithDataType(inWords   ? CUlFastDataType::UInt10
                                                 : ownType ? mShape.dataType
                                                           : d.targetType);
    const CUlFastDataType type = shape.dataType;
    const uint32_t rowBytes = ExportedRowBytes(d.targetCode, shape);
    if (!HasPixels() || !shape.IsValid() || rowBytes == 0)
        return false;

    const bool mayEndInPadding =
        d.targetCode == SampleWords || d.swapKind != FastSwapKind::Automatic;
    const COpRecipe steps[] = {
        BuildConvertDataType(mShape.dataType, type),
        BuildChannelReorder(GetReorderPixelFormat(shape.pixelFormat, CUlFastPixelFormat::RGBA),
                            type),
        mayEndInPadding ? COpRecipe(CopyWithoutPadding, kZeroedUnits, kZeroedUnits)
                              .SetConstants(shape.GetRowBytes())
                        : COpRecipe(),
        BuildPackPixels(d.targetCode, type),
        d.byteSwap ? BuildByteSwap(ChooseSwapKind(d.swapKind, type, inWords)) : COpRecipe()};
    CRowPipeline chain(d.targetData, *this, d.targetStride, rowBytes);
    return chain.AddSteps(steps) && chain.Run(d.bottomRowFirst);
}
