// The framework's pixel formats: the host's four-character name, and the properties that say how
// the pixels lie in memory and what they mean.
#pragma once

#include "platform/abi/PixelFormats.h"

namespace zelmediatypes {

/// Components are named in memory order. 8- and 10-bit YUV is video range (16..235 and 16..240, or
/// four times that); integer RGB and alpha use their whole range. Floats run from 0 to 1 for black
/// to white and from -0.5 to 0.5 for U and V.
///
/// The four-component layouts are stored BOTTOM ROW FIRST; all others top row first.
enum class PixelLayout : uint8_t
{
    Opaque, ///< Bytes that are not pixels.
    BGRA8,
    ARGB8,
    BGRA16,
    BGRA32f,
    VUYA8,
    VUYA32f,
    RGB10, ///< A little-endian word: red << 22 | green << 12 | blue << 2.
    UYVY8,
    YUYV8,
    V210,      ///< Six pixels in four little-endian words; rows are multiples of 128 bytes.
    Planar420, ///< The planes Y, U and V, one after the other.
    DV,        ///< One compressed DV frame.
};

enum class AlphaKind : uint8_t
{
    None = 0,
    Straight = 1,
    Premultiplied = 2,
    Ignored = 3
};

enum class ColorModel : uint8_t
{
    RGB,
    YUV601,
    YUV709,
    LinearRGB
};

/// The size and kind of one component.
enum class SampleDepth : uint8_t
{
    UInt8 = 0,
    UInt10 = 1,
    UInt16 = 2,
    Float16 = 3,
    Float32 = 5
};

constexpr SampleDepth GetSampleDepth(PixelLayout layout)
{
    using enum PixelLayout;
    if (layout == RGB10 || layout == V210) {
        return SampleDepth::UInt10;
    }
    if (layout == BGRA32f || layout == VUYA32f) {
        return SampleDepth::Float32;
    }
    return layout == BGRA16 ? SampleDepth::UInt16 : SampleDepth::UInt8;
}

/// The name in the low half and the properties in the high half of 64 bits.
class PixelFormat
{
public:
    /// The bits of the properties.
    static constexpr int kDepthShift = 1;
    static constexpr int kAlphaShift = 7;
    static constexpr int kColorModelShift = 10;
    static constexpr uint32_t kInterlacedChroma = 1
                                                  << 13; ///< 4:2:0 chroma rows alternate by field.
    static constexpr uint32_t kCompressed = 1 << 14;
    static constexpr uint32_t kPacked = 1 << 18;
    static constexpr uint32_t kPlanar = 1 << 19;
    static constexpr int kLayoutShift = 20;
    static constexpr uint32_t kDeviceMemory = 1 << 28; ///< On a GPU, top row first.

    static constexpr uint32_t MakeProperties(PixelLayout layout, ColorModel model, AlphaKind alpha)
    {
        const bool compressed = layout == PixelLayout::Opaque || layout == PixelLayout::DV;
        const uint32_t storage = compressed                         ? kCompressed
                                 : layout == PixelLayout::Planar420 ? kPlanar
                                                                    : kPacked;
        return storage | uint32_t(layout) << kLayoutShift | uint32_t(model) << kColorModelShift |
               uint32_t(alpha) << kAlphaShift | uint32_t(GetSampleDepth(layout)) << kDepthShift;
    }

    constexpr PixelFormat() = default;
    constexpr PixelFormat(uint32_t name, uint32_t properties)
        : mValue(uint64_t{properties} << 32 | name)
    {}

    constexpr uint64_t GetValue() const { return mValue; }
    constexpr uint32_t GetName() const { return uint32_t(mValue); }
    constexpr uint32_t GetProperties() const { return uint32_t(mValue >> 32); }

    constexpr PixelLayout GetLayout() const
    {
        return PixelLayout(GetProperties() >> kLayoutShift & 0x1F);
    }
    constexpr ColorModel GetColorModel() const
    {
        return ColorModel(GetProperties() >> kColorModelShift & 0x7);
    }
    constexpr AlphaKind GetAlphaKind() const
    {
        return AlphaKind(GetProperties() >> kAlphaShift & 0x7);
    }
    constexpr SampleDepth GetDepth() const
    {
        return SampleDepth(GetProperties() >> kDepthShift & 0x7);
    }

    constexpr bool HasAlpha() const
    {
        return GetAlphaKind() != AlphaKind::None && GetAlphaKind() != AlphaKind::Ignored;
    }
    constexpr bool IsBottomUp() const
    {
        return GetLayout() >= PixelLayout::BGRA8 && GetLayout() <= PixelLayout::VUYA32f &&
               (GetProperties() & kDeviceMemory) == 0;
    }
    constexpr bool IsPacked() const { return (GetProperties() & kPacked) != 0; }
    constexpr bool IsPlanar() const { return (GetProperties() & kPlanar) != 0; }
    constexpr bool IsCompressed() const { return (GetProperties() & kCompressed) != 0; }
    constexpr bool HasInterlacedChroma() const
    {
        return (GetProperties() & kInterlacedChroma) != 0;
    }
    constexpr bool IsPassThrough() const { return IsPassThroughFormat(SvPixelFormat{GetName()}); }

    bool operator==(const PixelFormat&) const = default;

private:
    uint64_t mValue = 0;
};

/// A name that is not known stands for opaque bytes.
constexpr uint32_t LookupPropertiesForName(uint32_t name)
{
    struct Entry
    {
        SvPixelFormat name;
        PixelLayout layout;
        ColorModel model;
        AlphaKind alpha = AlphaKind::None;
        uint32_t flags = 0;
    };
    using F = SvPixelFormat;
    using enum PixelLayout;
    using enum ColorModel;
    using enum AlphaKind;
    constexpr Entry kEntries[] = {
        {F::BGRA_4444_8u, BGRA8, RGB, Straight},
        {F::BGRX_4444_8u, BGRA8, RGB, Ignored},
        {F::ARGB_4444_8u, ARGB8, RGB, Straight},
        {F::BGRA_4444_16u, BGRA16, RGB, Straight},
        {F::BGRA_4444_32f, BGRA32f, RGB, Straight},
        {F::BGRX_4444_32f, BGRA32f, RGB, Ignored},
        {F::BGRP_4444_32f_Linear, BGRA32f, LinearRGB, Premultiplied},
        {F::RGB_444_10u, RGB10, RGB},
        {F::VUYA_4444_8u, VUYA8, YUV601, Straight},
        {F::VUYA_4444_8u_709, VUYA8, YUV709, Straight},
        {F::VUYX_4444_8u, VUYA8, YUV601, Ignored},
        {F::VUYA_4444_32f, VUYA32f, YUV601, Straight},
        {F::VUYA_4444_32f_709, VUYA32f, YUV709, Straight},
        {F::UYVY_422_8u_601, UYVY8, YUV601},
        {F::UYVY_422_8u_709, UYVY8, YUV709},
        {F::YUYV_422_8u_601, YUYV8, YUV601},
        {F::YUYV_422_8u_709, YUYV8, YUV709},
        {F::V210_422_10u_601, V210, YUV601},
        {F::V210_422_10u_709, V210, YUV709},
        {F::YUV_420_Planar_8u_601, Planar420, YUV601},
        {F::YUV_420_Planar_8u_709, Planar420, YUV709},
        {F::YUV_420_Interlaced_Planar_8u_709, Planar420, YUV709, None,
         PixelFormat::kInterlacedChroma},
        {F::DV25_525, DV, YUV601},
        {F::DV25_625, DV, YUV601},
        {F::DV50_525, DV, YUV601},
        {F::DV50_625, DV, YUV601},
        {F::DV100_1080_60, DV, YUV709},
        {F::DV100_1080_50, DV, YUV709},
        {F::DV100_720_60, DV, YUV709},
        {F::DV100_720_50, DV, YUV709},
    };
    for (const Entry& entry : kEntries) {
        if (uint32_t(entry.name) == name) {
            return PixelFormat::MakeProperties(entry.layout, entry.model, entry.alpha) |
                   entry.flags;
        }
    }
    return name == 0 ? 0 : PixelFormat::MakeProperties(Opaque, RGB, None);
}

} // namespace zelmediatypes
