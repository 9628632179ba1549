// The host's pixel formats. How each lies in memory is in platform/mediatypes/PixelFormat.h.
#pragma once

#include "platform/abi/FourCC.h"

// Each code holds its first character in the lowest byte, the reverse of a FourCC such as a
// movie's codec code. Case tells formats apart, so 'bgra', 'Bgra' and 'BGra' are three different
// values. A value need not be listed here: PassThroughFormatOf builds further ones from codec
// codes.
enum class SvPixelFormat : uint32_t
{
    Any = 0,
    Invalid = MakeHostFourCC("badf"),

    BGRA_4444_8u = MakeHostFourCC("bgra"),
    BGRX_4444_8u = MakeHostFourCC("bgrx"),
    ARGB_4444_8u = MakeHostFourCC("argb"),
    BGRA_4444_16u = MakeHostFourCC("Bgra"),
    BGRA_4444_32f = MakeHostFourCC("BGra"),
    BGRX_4444_32f = MakeHostFourCC("BGrx"),
    BGRP_4444_32f_Linear = MakeHostFourCC("BGpL"),
    RGB_444_10u = MakeHostFourCC("RGB1"),

    VUYA_4444_8u = MakeHostFourCC("vuya"),
    VUYA_4444_8u_709 = MakeHostFourCC("vuy7"),
    VUYX_4444_8u = MakeHostFourCC("vuyx"),
    VUYA_4444_32f = MakeHostFourCC("VUya"),
    VUYA_4444_32f_709 = MakeHostFourCC("VUy7"),

    UYVY_422_8u_601 = MakeHostFourCC("uyvy"),
    UYVY_422_8u_709 = MakeHostFourCC("uyv7"),
    YUYV_422_8u_601 = MakeHostFourCC("yuy2"),
    YUYV_422_8u_709 = MakeHostFourCC("yuy3"),
    V210_422_10u_601 = MakeHostFourCC("v210"),
    V210_422_10u_709 = MakeHostFourCC("v211"),

    YUV_420_Planar_8u_601 = MakeHostFourCC("yv12"),
    YUV_420_Planar_8u_709 = MakeHostFourCC("yv17"),
    YUV_420_Interlaced_Planar_8u_709 = MakeHostFourCC("yvi7"),

    // Whole DV frames, still compressed; the host decodes them.
    DV25_525 = MakeHostFourCC("dvn2"),
    DV25_625 = MakeHostFourCC("dvp2"),
    DV50_525 = MakeHostFourCC("dvn5"),
    DV50_625 = MakeHostFourCC("dvp5"),
    DV100_1080_60 = MakeHostFourCC("dvn1"),
    DV100_1080_50 = MakeHostFourCC("dvp1"),
    DV100_720_60 = MakeHostFourCC("dvn7"),
    DV100_720_50 = MakeHostFourCC("dvp7"),

    // Bytes, not pixels.
    RawBuffer = MakeHostFourCC("_raw"),
    AudioBlock = MakeHostFourCC("@aud"),
    CompressedAVCIntra = MakeHostFourCC("@AVC"),
    CompressedMPEG420 = MakeHostFourCC("@M40"),
    CompressedMPEG422 = MakeHostFourCC("@M42"),
    MPEGStreamDescription = MakeHostFourCC("@MIX"),
};

/// Whether the format asks for the compressed sample itself.
constexpr bool IsPassThroughFormat(SvPixelFormat format)
{
    // The lowest byte is the first character, so '@pch' and '_raw' pass. The DV formats start with
    // 'd' and do not, although they too are compressed.
    const char first = char(uint32_t(format) & 0xFF);
    return first == '@' || first == '_';
}

/// '@' and the codec's last three characters: 'apch' gives '@pch'.
constexpr SvPixelFormat PassThroughFormatOf(FourCC codec)
{
    // Swapping 'apch' puts 'a' in the lowest byte, where the mask clears it for '@'. The codec's
    // first character is lost, so codecs that differ only there share one format.
    return SvPixelFormat{(__builtin_bswap32(codec) & 0xFFFFFF00) | '@'};
}

// Swaps the bytes back into the order of a FourCC, first character highest, before making the
// text.
inline std::string PixelFormatToText(SvPixelFormat format)
{
    return FourCCToText(__builtin_bswap32(uint32_t(format)));
}
