// Four-character codes. The container's (codecs, media and file types) have their first character
// in the highest byte; the host's pixel formats have it in the lowest.
#pragma once

#include <cstdint>
#include <string>

using FourCC = uint32_t;

constexpr FourCC MakeFourCC(const char (&text)[5])
{
    return FourCC{uint8_t(text[0])} << 24 | FourCC{uint8_t(text[1])} << 16 |
           FourCC{uint8_t(text[2])} << 8 | FourCC{uint8_t(text[3])};
}

constexpr uint32_t MakeHostFourCC(const char (&text)[5])
{
    return __builtin_bswap32(MakeFourCC(text));
}

inline std::string FourCCToText(FourCC code)
{
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

constexpr FourCC kFileTypeMovie = MakeFourCC("MooV");
constexpr FourCC kFileTypePict = MakeFourCC("PICT");
constexpr FourCC kFileTypeDVStream = MakeFourCC("DV  ");
constexpr FourCC kFileTypeAiff = MakeFourCC("AIFF");
constexpr FourCC kFileTypeAifc = MakeFourCC("AIFC");
