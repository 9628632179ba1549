/*
 * Works out the sizes of pixels, rows and images from a format record. Each builds on the one
 * before: the precision's table entry gives the bits, these the bytes of a row, then come the
 * stride and the image size. A stride beyond 32 bits is passed on as 0, which callers must test
 * for. AlignLineStride alone changes the record, and later strides take its result as their
 * minimum.
 */
#include "engine/framebuffer/format/SFrameBufferFormat.h"

#include <algorithm>
#include <array>
#include <limits>

namespace Kestrine {
namespace {

struct PrecisionFacts
{
    uint32_t bits;
    uint32_t rowAlignment; ///< Bytes; 0 where no kernel profits from it.
};

// In the order of SamplePrecision. An entry left out would be zeros and make its precision
// invalid.
constexpr std::array<PrecisionFacts, kSamplePrecisionCount> kPrecisions{
    {{8, 64}, {10, 0}, {10, 0}, {16, 64}, {16, 64}, {32, 0}, {32, 128}}};

constexpr uint32_t kWordBytes = 4;
constexpr uint32_t kSamplesPerWord = 3;

PrecisionFacts FactsOf(SamplePrecision precision)
{
    const auto index = static_cast<uint32_t>(precision);
    return index < kPrecisions.size() ? kPrecisions[index] : PrecisionFacts{0, 0};
}

/// 0 when the result does not fit.
uint32_t RoundUpStride(uint64_t bytes, uint32_t alignment)
{
    const uint64_t stride = (bytes + alignment - 1) / alignment * alignment;
    return stride <= std::numeric_limits<uint32_t>::max() ? static_cast<uint32_t>(stride) : 0;
}

} // namespace

bool SFrameBufferFormat::IsValid() const
{
    return GetBitsPerChannel() != 0 &&
           (type == PixelType::Intensity || type == PixelType::RGB || type == PixelType::RGBA);
}

uint32_t SFrameBufferFormat::GetBitsPerChannel() const
{
    return FactsOf(precision).bits;
}

uint32_t SFrameBufferFormat::GetBytesPerPixel() const
{
    if (precision == SamplePrecision::Int10Plus2)
        return kWordBytes;
    // Int10 RGB gives (30 + 7) / 8 = 4, a whole word.
    return IsPacked() ? 0 : (GetBitsPerChannel() * GetChannelCount() + 7) / 8;
}

uint64_t SFrameBufferFormat::GetRowBytes(uint32_t width) const
{
    if (!IsPacked())
        return uint64_t{GetBytesPerPixel()} * width;
    // Two RGBA pixels are 8 samples, which take 3 words or 12 bytes.
    const uint64_t samples = uint64_t{GetChannelCount()} * width;
    return (samples + kSamplesPerWord - 1) / kSamplesPerWord * kWordBytes;
}

uint32_t SFrameBufferFormat::GetLineStride(uint32_t width) const
{
    const uint64_t rowBytes = GetRowBytes(width);
    const uint32_t stride = RoundUpStride(rowBytes, kWordBytes);
    // An overflowed stride is 0, below the row's bytes; testing this first keeps lineStride from
    // hiding it.
    return stride < rowBytes ? 0 : std::max(stride, lineStride);
}

uint64_t SFrameBufferFormat::GetImageSize(uint32_t width, uint32_t height) const
{
    return uint64_t{GetLineStride(width)} * height;
}

void SFrameBufferFormat::AlignLineStride(uint32_t width)
{
    const uint32_t alignment = FactsOf(precision).rowAlignment;
    // 300 bytes at an alignment of 64 give 320. The result is for this width, so call again when
    // it changes.
    lineStride = alignment != 0 ? RoundUpStride(GetRowBytes(width), alignment) : 0;
}

bool SFrameBufferFormat::operator==(const SFrameBufferFormat& other) const
{
    // The stored lineStride counts, so an aligned format differs from the same one with 0.
    return type == other.type && precision == other.precision &&
           (channelOrder == other.channelOrder || GetChannelCount() == 1) &&
           (bigEndian == other.bigEndian || GetBitsPerChannel() == 8) &&
           topToBottom == other.topToBottom && lineStride == other.lineStride;
}

} // namespace Kestrine
