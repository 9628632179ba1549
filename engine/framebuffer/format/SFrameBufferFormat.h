// The pixel-format record of complex frame buffers, and the sizes that follow from it.
#pragma once

#include <cstdint>

/// The channel count times 256.
enum class PixelType : uint32_t
{
    Intensity = 256,
    RGB = 768,
    RGBA = 1024,
};

enum class SamplePrecision : uint32_t
{
    Int8,
    Int10,      ///< Three samples to a 32-bit word; packed across pixels unless the type is RGB.
    Int10Plus2, ///< One word to a pixel, with alpha in the two lowest bits.
    Int16,
    Float16,
    Int32,
    Float32,
};

constexpr uint32_t kSamplePrecisionCount = 7;

/// The order of the colour channels in memory. Alpha always comes last.
enum class ChannelOrder : uint32_t
{
    BGR = 0,
    RGB = 1,
    None = 0xFFFFFFFF,
};

namespace Kestrine {

struct SFrameBufferFormat
{
    constexpr SFrameBufferFormat() = default;
    constexpr SFrameBufferFormat(PixelType pixelType, SamplePrecision samplePrecision,
                                 ChannelOrder order = ChannelOrder::RGB, bool isBigEndian = false,
                                 bool isTopToBottom = true, uint64_t minimumBufferSize = 0,
                                 uint32_t minimumLineStride = 0)
        : type(pixelType), precision(samplePrecision), channelOrder(order), bigEndian(isBigEndian),
          topToBottom(isTopToBottom), bufferSize(minimumBufferSize), lineStride(minimumLineStride)
    {}

    uint32_t GetChannelCount() const { return (static_cast<uint32_t>(type) >> 8) & 0xFF; }
    bool HasColor() const { return GetChannelCount() >= 3; }
    /// Whether type and precision are among the named ones.
    bool IsValid() const;
    /// Whether samples run on from one pixel into the next within a word.
    bool IsPacked() const { return precision == SamplePrecision::Int10 && GetChannelCount() != 3; }

    /// 0 for an unknown precision.
    uint32_t GetBitsPerChannel() const;
    /// 0 for packed formats.
    uint32_t GetBytesPerPixel() const;

    /// The bytes that the pixels of one row take, without padding.
    uint64_t GetRowBytes(uint32_t width) const;
    /// The row padded to four bytes, or `lineStride` if larger. 0 when that exceeds 32 bits.
    uint32_t GetLineStride(uint32_t width) const;
    uint64_t GetImageSize(uint32_t width, uint32_t height) const;
    /// Sets `lineStride` so that rows start where the vector kernels like them.
    void AlignLineStride(uint32_t width);

    /// Ignores the buffer size, and the channel and byte orders where they have no meaning.
    bool operator==(const SFrameBufferFormat& other) const;

    PixelType type = PixelType::RGB;
    SamplePrecision precision = SamplePrecision::Int8;
    ChannelOrder channelOrder = ChannelOrder::BGR;
    bool bigEndian = false;
    bool topToBottom = false; ///< The top row lies at the lowest address.
    uint64_t bufferSize = 0;  ///< The least size of the buffer; 0 for any.
    uint32_t lineStride = 0;  ///< The least line stride; 0 to compute it from the width.
};

} // namespace Kestrine
