/*
 * Answers questions about sample types, channel layouts and channel orders from two constant
 * tables, and derives sizes and shapes from the answers. One table is indexed by the layout and
 * the other by the pixel format, so their entries must keep the order of the enums. Functions on
 * orders turn a format into an array of lanes, permute that and search the table for the result,
 * which gives None if there is no match. Nothing here changes shared state, so calls can come in
 * any order.
 */
#include "engine/framebuffer/fast/FastFormats.h"

#include "engine/framebuffer/samples/HalfFloat.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

using Layout = CUlFastChannelLayout;
using Order = CUlFastPixelFormat;
using Type = CUlFastDataType;

namespace {

// The kinds are packed to the front, and zeros mark the channels that a layout lacks.
// GetChannelCount relies on those zeros.
struct SLayoutEntry
{
    std::array<uint32_t, 4> kinds;
    Layout family;
};

constexpr SLayoutEntry kLayouts[] = {
    {{}, Layout::None},
    {{kKindRed, kKindGreen, kKindBlue, kKindAlpha}, Layout::RGBA},
    {{kKindHue, kKindLightness, kKindSaturation, kKindAlpha}, Layout::HLSA},
    {{kKindLuma, kKindCb, kKindCr, kKindAlpha}, Layout::YCbCrA},
    {{kKindLuma, kKindCb, kKindCr, kKindAlpha}, Layout::YCbCrA422},
    {{kKindLuma, kKindCb, kKindCr, kKindAlpha}, Layout::YCbCrA420},
    {{kKindRed, kKindGreen, kKindBlue}, Layout::RGBA},
    {{kKindHue, kKindLightness, kKindSaturation}, Layout::HLSA},
    {{kKindLuma, kKindCb, kKindCr}, Layout::YCbCrA},
    {{kKindLuma, kKindCb, kKindCr}, Layout::YCbCrA422},
    {{kKindLuma, kKindCb, kKindCr}, Layout::YCbCrA420},
    {{kKindHue, kKindSaturation}, Layout::HLSA},
    {{kKindCb, kKindCr}, Layout::YCbCrA},
    {{kKindRaw, kKindAlpha}, Layout::RGBA},
    {{kKindLightness, kKindAlpha}, Layout::HLSA},
    {{kKindRaw}, Layout::RGBA},
    {{kKindLightness}, Layout::HLSA},
    {{kKindAlpha}, Layout::RGBA},
};

/// The codes beyond the last one mean the same as it.
const SLayoutEntry& FindLayout(Layout layout)
{
    return kLayouts[static_cast<uint32_t>(std::min(layout, Layout::Alpha))];
}

// Built at compile time by looking up each letter's position in "RGBA": "BGRA" becomes {2, 1, 0,
// 3}, and "GR" becomes {1, 0} followed by two kNoChannel. Entry 0 is all kNoChannel and serves as
// the blank to start from.
constexpr auto kOrders = [] {
    constexpr std::string_view kNames[] = {"",     "RGBA", "GRBA", "RBGA", "BRGA", "GBRA", "BGRA",
                                           "RGAB", "GRAB", "RAGB", "ARGB", "GARB", "AGRB", "RBAG",
                                           "BRAG", "RABG", "ARBG", "BARG", "ABRG", "GBAR", "BGAR",
                                           "GABR", "AGBR", "BAGR", "ABGR", "RGB",  "GRB",  "RBG",
                                           "BRG",  "GBR",  "BGR",  "RG",   "GR",   "R"};
    std::array<FastLanes, std::size(kNames)> orders{};
    for (size_t id = 0; id < orders.size(); ++id) {
        orders[id].fill(kNoChannel);
        for (size_t lane = 0; lane < kNames[id].size(); ++lane)
            orders[id][lane] = static_cast<uint8_t>(kNames[1].find(kNames[id][lane]));
    }
    return orders;
}();

} // namespace

uint32_t GetMaxSampleValue(Type type)
{
    // Shifting 20 one bits right by n leaves 20 - n of them. The formula therefore needs each of
    // these types to have the value 20 minus its bits, 4 for UInt16 and 11 for UInt9.
    if (type >= Type::UInt16 && type <= Type::UInt9)
        return 0xFFFFF >> static_cast<uint32_t>(type);
    return type == Type::UInt8 ? 255 : 0;
}

uint32_t EncodeSample(Type type, float value)
{
    if (type == Type::Float32)
        return std::bit_cast<uint32_t>(value);
    if (type == Type::Float16)
        return FloatToHalfFlushDenormals(value);
    // The comparison is written so that NaN fails it and becomes 0. The product is then truncated:
    // 0.5 as UInt8 is 127.5 and is stored as 127.
    const float clamped = value > 0 ? std::min(value, 1.0f) : 0;
    return static_cast<uint32_t>(clamped * static_cast<float>(GetMaxSampleValue(type)));
}

uint16_t FloatToHalfFlushDenormals(float value)
{
    const uint16_t half = FloatToHalfByTable(value);
    // Without exponent bits a half is a denormal or a zero. Both become plain 0, so negative zero
    // loses its sign too.
    return (half & kHalfExponentMask) != 0 ? half : 0;
}

std::optional<SamplePrecision> PrecisionFromDataType(Type type)
{
    switch (type) {
    case Type::UInt8:
        return SamplePrecision::Int8;
    case Type::UInt16:
        return SamplePrecision::Int16;
    case Type::Float16:
        return SamplePrecision::Float16;
    case Type::Float32:
        return SamplePrecision::Float32;
    default:
        return std::nullopt;
    }
}

// Writes each sample with its low byte first. For UInt16, byte 11 belongs to sample 11 / 2 % 4 = 1
// and is its high byte, as 11 % 2 is 1. Four samples fill the pattern once for Float32, twice for
// 16-bit types and four times for UInt8.
FastPattern RepeatSamples(Type type, const std::array<uint32_t, 4>& samples)
{
    FastPattern pattern;
    const size_t bytes = GetBytesPerSample(type);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<uint8_t>(samples[i / bytes % 4] >> (i % bytes * 8));
    return pattern;
}

std::array<uint32_t, 4> GetChannelKinds(Layout layout)
{
    return FindLayout(layout).kinds;
}

uint32_t GetChannelCount(Layout layout)
{
    return 4 - static_cast<uint32_t>(std::ranges::count(FindLayout(layout).kinds, 0u));
}

Layout GetLayoutFamily(Layout layout)
{
    return FindLayout(layout).family;
}

bool AddsOnlyAlpha(Layout withAlpha, Layout without)
{
    // The family alone would also match partial layouts such as Raw in RGBA, hence the count of
    // three. YCbCr422 does not match YCbCrA, because its family is YCbCrA422.
    return GetChannelCount(without) == 3 && GetLayoutFamily(without) == withAlpha;
}

FastLanes PixelFormatLanes(Order format)
{
    // An unknown format reads entry 0 and so behaves like None, with no channels.
    return kOrders[format <= Order::R ? static_cast<uint32_t>(format) : 0];
}

// Inverts the permutation: the lanes {2, 0, 1, 3} of BRGA give the positions {1, 2, 0, 3}. The
// loop has to stop at the channel count, since the lanes after it hold kNoChannel, which is no
// valid index.
FastLanes GetChannelPositions(Order format)
{
    const FastLanes lanes = PixelFormatLanes(format);
    FastLanes positions = kOrders[0];
    for (uint8_t lane = 0; lane < GetChannelCount(format); ++lane)
        positions[lanes[lane]] = lane;
    return positions;
}

Order PixelFormatFromLanes(const FastLanes& lanes)
{
    const auto found = std::ranges::find(kOrders, lanes);
    return found == kOrders.end() ? Order::None : static_cast<Order>(found - kOrders.begin());
}

uint32_t GetChannelCount(Order format)
{
    return 4 - static_cast<uint32_t>(std::ranges::count(PixelFormatLanes(format), kNoChannel));
}

bool IsValidLayoutForPixelFormat(Layout layout, Order format)
{
    // None must be excluded by name, as the layout None and the order None both have 0 channels
    // and would match.
    return layout != Layout::None && GetChannelCount(layout) == GetChannelCount(format);
}

// Replaces each channel in the lanes of `to` by its lane in `from`. From BRGA to RGBA the result
// is {1, 2, 0, 3}, or GBRA: lane 0 of the output takes lane 1, where BRGA keeps R.
Order GetReorderPixelFormat(Order from, Order to)
{
    if (GetChannelCount(from) != GetChannelCount(to))
        return Order::None;
    const FastLanes positions = GetChannelPositions(from);
    FastLanes lanes = PixelFormatLanes(to);
    for (uint8_t& lane : lanes)
        lane = lane == kNoChannel ? kNoChannel : positions[lane];
    return PixelFormatFromLanes(lanes);
}

// Drops the channels that no longer exist and keeps the rest in sequence: BGRA cut to three is
// BGR, and cut to two is GR. kNoChannel is above any count, so it is dropped as well.
Order ResizePixelFormat(Order format, uint32_t channelCount)
{
    channelCount = std::min(channelCount, 4u);
    FastLanes lanes = kOrders[0];
    uint8_t used = 0;
    for (const uint8_t channel : PixelFormatLanes(format)) {
        if (channel < channelCount)
            lanes[used++] = channel;
    }
    // An order of n lanes holds exactly the channels 0 to n - 1, so the next free lane and the
    // next missing channel have the same number. BGR grows to BGRA, and None to RGBA.
    for (; used < channelCount; ++used)
        lanes[used] = used;
    return PixelFormatFromLanes(lanes);
}

uint64_t ComputePlaneSize(uint32_t width, uint32_t height, Type type, bool planar)
{
    // The product needs 64 bits. The widest interleaved Float32 row takes 2^24 bytes, so 2048 such
    // rows reach the limit of 32 GiB exactly and are accepted, while 2049 give 0.
    const uint64_t size = uint64_t{ComputeRowStride(width, type, planar)} * height;
    return std::max(width, height) <= kFastMaxSide && size <= kFastMaxBytes ? size : 0;
}

bool SFastShape::IsValid() const
{
    // Both sides must be at least 1. The last condition keeps layouts with fewer than four
    // channels to planar buffers.
    return std::min(width, height) >= 1 && std::max(width, height) <= kFastMaxSide &&
           dataType != Type::None && dataType <= Type::UInt9 &&
           IsValidLayoutForPixelFormat(channelLayout, pixelFormat) &&
           (planar || GetChannelCount() == 4);
}

SFastShape SFastShape::WithSize(uint32_t newWidth, uint32_t newHeight) const
{
    // The values are listed by position, here and in the two functions below, so they must follow
    // the order of the struct's members. A member added there has to be passed on in all three, or
    // copies fall back to its default.
    return {newWidth, newHeight, planar, dataType, channelLayout, pixelFormat, bottomUp, mirrored};
}

SFastShape SFastShape::WithDataType(Type type) const
{
    return {width, height, planar, type, channelLayout, pixelFormat, bottomUp, mirrored};
}

SFastShape SFastShape::WithChannels(bool inPlanes, Layout layout, Order format) const
{
    return {width, height, inPlanes, dataType, layout, format, bottomUp, mirrored};
}
