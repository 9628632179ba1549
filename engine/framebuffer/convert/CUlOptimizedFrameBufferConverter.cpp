/*
 * Converts RGBA frames of little-endian floats or 16-bit integers with kernels picked by the
 * destination's format. Convert makes a plan, checks both frames' rows against it, and returns
 * false if there is no plan or the rows are not aligned and padded enough; the caller must then
 * convert in some other way. The float kernels take no account of channel order, so when the
 * orders differ each block has red and blue exchanged in a scratch buffer first.
 */
#include "engine/framebuffer/convert/CUlOptimizedFrameBufferConverter.h"

#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/framebuffer/convert/ConvertRows.h"

#include <algorithm>
#include <optional>

using namespace Kestrine;

namespace {

/// A kernel, and the group of pixels that both frames' rows must be padded to.
struct Plan
{
    RowKernel kernel;
    // The byte counts below cover one such group: four float pixels take 64 bytes and become 16
    // bytes of RGBA8 or 12 of RGB8.
    uint32_t groupPixels;
    uint32_t sourceGroupBytes;
    uint32_t destinationGroupBytes;
};

constexpr uint32_t kVectorBytes = 16;
constexpr uint32_t kFloatPixelBytes = 16;

std::optional<Plan> PlanFromFloat(const SFrameBufferFormat& to)
{
    const SConverterKernels& k = ConverterKernels();
    const bool alpha = to.type == PixelType::RGBA;
    if (to.precision == SamplePrecision::Int8)
        return alpha ? Plan{k.ConvertRGBAF32ToRGBA8, 4, 64, 16}
                     : Plan{k.ConvertRGBAF32ToRGB8, 4, 64, 12};
    if (to.precision != SamplePrecision::Int10)
        return std::nullopt;
    // Three RGBA pixels have twelve ten-bit samples, 120 bits, which fit in four 32-bit words;
    // hence groups of 3 pixels and 16 bytes. Without alpha, each pixel has a word of its own.
    if (alpha)
        return Plan{to.bigEndian ? k.PackF32ToPacked10BE : k.PackF32ToPacked10LE, 3, 48, 16};
    return Plan{to.bigEndian ? k.PackRGBAF32ToRGB10BE : k.PackRGBAF32ToRGB10LE, 4, 64, 16};
}

std::optional<Plan> PlanFromInt16(const SFrameBufferFormat& to, bool exchange)
{
    if (to.type != PixelType::RGBA || to.precision != SamplePrecision::Int8)
        return std::nullopt;
    const SConverterKernels& k = ConverterKernels();
    // Here the kernel itself exchanges red and blue, so Convert needs no scratch block for 16-bit
    // sources.
    return Plan{exchange ? k.ConvertRGBA16ToBGRA8 : k.ConvertRGBA16ToRGBA8, 16, 128, 64};
}

// The kernels would cope with any row. But they round differently from per-pixel access, so this
// test decides which values a frame gets, and must stay as it is.
bool RowsArePadded(const CUlComplexFrameBuffer& frame, uint32_t groupPixels, uint32_t groupBytes)
{
    // Rounds up to whole groups: 10 float pixels in groups of 4 make 3 groups, so the stride must
    // be at least 192 bytes although the pixels fill only 160.
    const uint64_t groups = (uint64_t{frame.GetWidth()} + groupPixels - 1) / groupPixels;
    return reinterpret_cast<uintptr_t>(frame.GetConstData()) % kVectorBytes == 0 &&
           frame.GetLineStride() % kVectorBytes == 0 &&
           frame.GetLineStride() >= groups * groupBytes;
}

bool ConvertFloatsExchanged(const CUlComplexFrameBuffer& source, CUlComplexFrameBuffer& destination,
                            RowKernel kernel)
{
    constexpr uint32_t kExchangeGroup = 4;
    // The plan may have checked for groups of 3, but the exchange wants groups of 4: a row of 3
    // pixels in 48 bytes passes the first test and fails this one.
    if (!RowsArePadded(source, kExchangeGroup, kExchangeGroup * kFloatPixelBytes))
        return false;

    constexpr uint32_t kBlockPixels = 96; // a multiple of 3, so that packed blocks end on a word
    const RowKernel exchange = ConverterKernels().SwapRedBlueF32;
    const uint32_t width = source.GetWidth();
    // Every block but the last is full, so its offset is its index times this size. At three
    // pixels in 16 bytes, 96 pixels take 512 bytes and the second block starts at 512.
    const size_t blockBytes = destination.GetFormat().GetRowBytes(kBlockPixels);
    return ConvertRows(source, destination, [=](uint8_t* to, const uint8_t* from) {
        alignas(64) uint8_t block[kBlockPixels * kFloatPixelBytes];
        for (uint32_t x = 0; x < width; x += kBlockPixels) {
            const uint32_t count = std::min(kBlockPixels, width - x);
            exchange(block, from + size_t{x} * kFloatPixelBytes, count);
            kernel(to + x / kBlockPixels * blockBytes, block, count);
        }
    });
}

} // namespace

// Whether Convert succeeds also depends on the alignment and padding of the rows, which formats
// alone do not show. So ConvertIfPossible always declines here, and callers use Convert directly
// and heed its result.
bool CUlOptimizedFrameBufferConverter::CanConvert(const Format&, const Format&) const
{
    return false;
}

bool CUlOptimizedFrameBufferConverter::Convert(const Frame& source, Frame& destination) const
{
    const Format& from = source.GetFormat();
    const Format& to = destination.GetFormat();
    if (from.type != PixelType::RGBA || from.bigEndian || !to.IsValid() || !to.HasColor())
        return false;

    const bool exchange = from.channelOrder != to.channelOrder;
    const bool fromFloat = from.precision == SamplePrecision::Float32;
    std::optional<Plan> plan;
    if (fromFloat)
        plan = PlanFromFloat(to);
    else if (from.precision == SamplePrecision::Int16)
        plan = PlanFromInt16(to, exchange);

    // Both frames are checked before any pixel is written, so a refusal here leaves the
    // destination untouched for the next method.
    if (!plan || !RowsArePadded(source, plan->groupPixels, plan->sourceGroupBytes) ||
        !RowsArePadded(destination, plan->groupPixels, plan->destinationGroupBytes))
        return false;
    return fromFloat && exchange ? ConvertFloatsExchanged(source, destination, plan->kernel)
                                 : ConvertRowsWithKernel(source, destination, plan->kernel);
}
