// The families of video codecs and the kinds of tracks, by their four-character codes.
#pragma once

#include "platform/abi/FourCC.h"

constexpr FourCC kMediaVideo = MakeFourCC("vide");
constexpr FourCC kMediaSound = MakeFourCC("soun");
constexpr FourCC kMediaTimecode = MakeFourCC("tmcd");
constexpr FourCC kMediaCaptions = MakeFourCC("clcp");

constexpr FourCC kCodecRawRGB = MakeFourCC("raw ");
constexpr FourCC kCodecRunLength = MakeFourCC("rle ");

// Folds one comparison per name with ||, so it stops at the first match and an empty list gives
// false. Names need all four characters, trailing space included: "dvc ", not "dvc".
template <class... Names>
constexpr bool IsOneOf(FourCC code, const Names&... names)
{
    return ((code == MakeFourCC(names)) || ...);
}

constexpr bool IsDVCPROHDCodec(FourCC codec)
{
    return IsOneOf(codec, "dvh2", "dvh3", "dvh5", "dvh6", "dvhp", "dvhq");
}

constexpr bool IsDVCodec(FourCC codec)
{
    // Takes in the DVCPRO HD codes, so "dvh5" is true both here and in IsDVCPROHDCodec; code that
    // treats the two differently has to ask for the narrower family first.
    return IsOneOf(codec, "dvc ", "dvcp", "dvpp", "dv5n", "dv5p") || IsDVCPROHDCodec(codec);
}

/// DNxHR too.
constexpr bool IsDNxHDCodec(FourCC codec)
{
    return IsOneOf(codec, "AVdn", "AVdh");
}

constexpr bool IsIMXCodec(FourCC codec)
{
    return IsOneOf(codec, "mx3n", "mx4n", "mx5n", "mx3p", "mx4p", "mx5p", "AVmp");
}

constexpr bool IsAVCIntraCodec(FourCC codec)
{
    return IsOneOf(codec, "ai52", "ai53", "ai55", "ai56", "ai5p", "ai5q", "ai12", "ai13", "ai15",
                   "ai16", "ai1p", "ai1q");
}

constexpr bool IsCineFormCodec(FourCC codec)
{
    return IsOneOf(codec, "CFHD");
}

constexpr bool IsMotionJPEG2000Codec(FourCC codec)
{
    return IsOneOf(codec, "mjp2");
}

constexpr bool IsProRes4444Codec(FourCC codec)
{
    return IsOneOf(codec, "ap4h", "ap4x");
}

constexpr bool IsProResCodec(FourCC codec)
{
    // The 4444 codes come in through the call, so a new one belongs in IsProRes4444Codec alone and
    // then counts in both.
    return IsOneOf(codec, "apch", "apcn", "apco", "apcs") || IsProRes4444Codec(codec);
}

constexpr bool IsTenBitRGBCodec(FourCC codec)
{
    return IsOneOf(codec, "r210", "R10k", "R10g");
}

constexpr bool IsUncompressedCodec(FourCC codec)
{
    // "raw " passes at whatever depth; DecideNativeVideo narrows it to 24 to 32 bits. Run-length
    // pictures do not count as uncompressed.
    return IsOneOf(codec, "raw ", "v210", "UYVY", "2vuy") || IsTenBitRGBCodec(codec);
}
