// The vocabulary of the fast frame buffer: sample types, channel layouts and channel orders, and
// the sizes that follow from them.
#pragma once

#include "engine/framebuffer/format/CUlFastDataType.h"
#include "engine/framebuffer/format/SFrameBufferFormat.h"

#include <array>
#include <optional>

/// What a channel means. Each is a bit, so that the content of a plane is a set of them.
enum FastChannelKind : uint32_t
{
    kKindRed = 1,
    kKindGreen = 2,
    kKindBlue = 4,
    kKindHue = 8,
    kKindLightness = 16,
    kKindSaturation = 32,
    kKindLuma = 64,
    kKindCb = 128,
    kKindCr = 256,
    kKindRaw = 512,
    kKindAlpha = 1024,
};

/// The kinds of channels 0 to 3. Those from RGB on exist only as planes. Subsampled chroma is
/// stored at full size: it lies in the even pixels (4:2:2) of the even stored rows (4:2:0).
enum class CUlFastChannelLayout : uint32_t
{
    None,
    RGBA,
    HLSA,
    YCbCrA,
    YCbCrA422,
    YCbCrA420,
    RGB,
    HLS,
    YCbCr,
    YCbCr422,
    YCbCr420,
    HS,
    CbCr,
    RawAlpha,
    LightnessAlpha,
    Raw,
    Lightness,
    Alpha,
};

/// The channels in the lanes of a pixel, where R, G, B and A stand for channels 0 to 3 of any
/// layout. Plane i always holds channel i: a planar buffer's order only says how to interleave it.
// clang-format off
enum class CUlFastPixelFormat : uint32_t
{
    None,
    RGBA, GRBA, RBGA, BRGA, GBRA, BGRA, RGAB, GRAB, RAGB, ARGB, GARB, AGRB,
    RBAG, BRAG, RABG, ARBG, BARG, ABRG, GBAR, BGAR, GABR, AGBR, BAGR, ABGR,
    RGB, GRB, RBG, BRG, GBR, BGR,
    RG, GR,
    R,
};
// clang-format on

/// How a direction is scaled.
enum class FastFilter : uint32_t
{
    Unused,  ///< For a picture that does not shrink.
    Box = 2, ///< Halving and doubling.
    Nearest,
    Bilinear,
    Pyramid, ///< Blends the box levels above and below the size.
};

inline constexpr uint32_t kFastMaxSide = 0xFFFFE;
inline constexpr uint64_t kFastMaxBytes = uint64_t{32} << 30;
/// Memory is not kept, or shared, for a plane that it exceeds by this factor.
inline constexpr double kFastMaxSlack = 1.333;
/// The unit in which row kernels count.
inline constexpr uint32_t kFastVectorBytes = 16;
/// Bit c selects channel c.
inline constexpr uint32_t kAllChannels = 15;

// Samples.

constexpr uint32_t GetBytesPerSample(CUlFastDataType type)
{
    return type == CUlFastDataType::UInt8 ? 1 : type == CUlFastDataType::Float32 ? 4 : 2;
}

/// 0 for the floating-point types.
uint32_t GetMaxSampleValue(CUlFastDataType type);
/// The bits of a sample. Integer types clamp to 0..1 and truncate.
uint32_t EncodeSample(CUlFastDataType type, float value);
/// `FloatToHalfByTable`, with zero in place of the denormal halves.
uint16_t FloatToHalfFlushDenormals(float value);
/// Empty for the types with 9 to 15 bits.
std::optional<SamplePrecision> PrecisionFromDataType(CUlFastDataType type);

/// One kernel vector's worth of samples.
using FastPattern = std::array<uint8_t, kFastVectorBytes>;
/// The four samples, as often as they fit.
FastPattern RepeatSamples(CUlFastDataType type, const std::array<uint32_t, 4>& samples);

// Layouts.

/// 0 beyond the last channel.
std::array<uint32_t, 4> GetChannelKinds(CUlFastChannelLayout layout);
uint32_t GetChannelCount(CUlFastChannelLayout layout);
/// The layout of four channels that this one is a part of.
CUlFastChannelLayout GetLayoutFamily(CUlFastChannelLayout layout);
/// Whether the first layout is the second and an alpha channel, with three colours.
bool AddsOnlyAlpha(CUlFastChannelLayout withAlpha, CUlFastChannelLayout without);

// Channel orders.

inline constexpr uint8_t kNoChannel = 0xFF;
using FastLanes = std::array<uint8_t, 4>;

/// The channel in each lane.
FastLanes PixelFormatLanes(CUlFastPixelFormat format);
/// The lane of each channel.
FastLanes GetChannelPositions(CUlFastPixelFormat format);
/// The inverse of `PixelFormatLanes`; None when there is no such order.
CUlFastPixelFormat PixelFormatFromLanes(const FastLanes& lanes);
uint32_t GetChannelCount(CUlFastPixelFormat format);
bool IsValidLayoutForPixelFormat(CUlFastChannelLayout layout, CUlFastPixelFormat format);
/// The order whose lane k names the lane of `from` that goes to lane k of `to`. None when the two
/// differ in their number of channels.
CUlFastPixelFormat GetReorderPixelFormat(CUlFastPixelFormat from, CUlFastPixelFormat to);
/// The same order for another number of channels; new ones come last.
CUlFastPixelFormat ResizePixelFormat(CUlFastPixelFormat format, uint32_t channelCount);

/// Values given by channel, in the lanes of an order of four.
template <class T>
std::array<T, 4> PlaceInLanes(CUlFastPixelFormat format, const std::array<T, 4>& byChannel)
{
    const FastLanes lanes = PixelFormatLanes(ResizePixelFormat(format, 4));
    return {byChannel[lanes[0]], byChannel[lanes[1]], byChannel[lanes[2]], byChannel[lanes[3]]};
}

// Sizes.

/// Rows are padded to 64 bytes, or 128 for floats, so that kernels have no tail to handle.
constexpr uint32_t ComputeRowStride(uint32_t width, CUlFastDataType type, bool planar)
{
    const uint32_t alignment = type == CUlFastDataType::Float32 ? 128 : 64;
    return (GetBytesPerSample(type) * (planar ? 1 : 4) * width + alignment - 1) & ~(alignment - 1);
}

/// 0 when a side or the plane is too large.
uint64_t ComputePlaneSize(uint32_t width, uint32_t height, CUlFastDataType type, bool planar);

/// How a fast frame buffer is laid out. Interleaved pixels always have four samples.
struct SFastShape
{
    bool operator==(const SFastShape&) const = default;

    /// Whether the values are known and fit each other; the total size is not looked at.
    bool IsValid() const;
    SFastShape WithSize(uint32_t newWidth, uint32_t newHeight) const;
    SFastShape WithDataType(CUlFastDataType type) const;
    SFastShape WithChannels(bool inPlanes, CUlFastChannelLayout layout,
                            CUlFastPixelFormat format) const;

    uint32_t GetChannelCount() const { return ::GetChannelCount(channelLayout); }
    uint32_t GetPlaneCount() const { return planar ? GetChannelCount() : 1; }
    /// Of one plane, as are the sizes below.
    uint32_t GetBytesPerPixel() const { return GetBytesPerSample(dataType) * (planar ? 1 : 4); }
    uint32_t GetRowBytes() const { return GetBytesPerPixel() * width; }
    uint32_t GetRowStride() const { return ComputeRowStride(width, dataType, planar); }
    uint32_t GetRowVectors() const { return GetRowStride() / kFastVectorBytes; }
    uint32_t GetPlaneVectors() const { return GetRowVectors() * height; }
    uint64_t GetPlaneBytes() const { return uint64_t{GetRowStride()} * height; }

    uint32_t width = 0;
    uint32_t height = 0;
    bool planar = false;
    CUlFastDataType dataType = CUlFastDataType::None;
    CUlFastChannelLayout channelLayout = CUlFastChannelLayout::None;
    CUlFastPixelFormat pixelFormat = CUlFastPixelFormat::None;
    bool bottomUp = false; ///< The first stored row is the bottom one.
    bool mirrored = false; ///< Rows are stored right to left.
};
