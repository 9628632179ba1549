/*
 * Answers questions about a DV track from its four-character code. One table gives pixel format,
 * read limit and fixed raster, and the read size follows from its limit. The field order comes
 * from the codec's family and, for two codes, from the frame rate.
 */
#include "Src/native/dv/DVCodecs.h"

#include "Src/native/CodecFamilies.h"

#include <algorithm>

namespace {

using enum SvPixelFormat;

constexpr uint32_t kNoLimit = UINT32_MAX;

// The finite limits for standard definition are whole frames: 120000 bytes are 10 sequences of
// 12000, and 144000 are 12.
constexpr DVCodec kDVCodecs[] = {
    {MakeFourCC("dvc "), DV25_525, 120000},
    {MakeFourCC("dvcp"), DV25_625, 144000},
    {MakeFourCC("dvpp"), DV25_625, kNoLimit},
    {MakeFourCC("dv5n"), DV50_525, 240000},
    {MakeFourCC("dv5p"), DV50_625, 288000},
    {MakeFourCC("dvh2"), DV100_1080_50, 576000, 1440, 1080, {1440, 1080}},
    {MakeFourCC("dvh5"), DV100_1080_50, 576000, 1440, 1080, {1440, 1080}},
    {MakeFourCC("dvh3"), DV100_1080_60, 480000, 1280, 1080, {1920, 1280}},
    {MakeFourCC("dvh6"), DV100_1080_60, 480000, 1280, 1080, {1920, 1280}},
    {MakeFourCC("dvhp"), DV100_720_60, kNoLimit, 960, 720, {1440, 1080}},
    {MakeFourCC("dvhq"), DV100_720_50, kNoLimit, 960, 720, {1440, 1080}},
};

} // namespace

const DVCodec* FindDVCodec(FourCC codec)
{
    const DVCodec* found = std::ranges::find(kDVCodecs, codec, &DVCodec::codec);
    return found != std::end(kDVCodecs) ? found : nullptr;
}

uint32_t GetDVReadSize(uint32_t size, FourCC codec)
{
    const DVCodec* dv = FindDVCodec(codec);
    // A 'dvc ' sample of 120400 bytes is cut to 120000; a shorter one keeps its size.
    return dv ? std::min(size, dv->readLimit) : size;
}

FieldOrder GetDVFieldOrder(FourCC codec, uint32_t rateNumerator, uint32_t rateDenominator)
{
    if (IsOneOf(codec, "dvh5", "dvh6")) {
        const double rate = double(rateNumerator) / rateDenominator;
        // 24000/1001, about 23.98, counts as film and is progressive; 30000/1001 is not.
        const bool isFilmRate = rate > 23 && rate < 25;
        return isFilmRate ? FieldOrder::Progressive : FieldOrder::UpperFirst;
    }
    if (IsDVCPROHDCodec(codec)) {
        return FieldOrder::Progressive;
    }
    return IsDVCodec(codec) ? FieldOrder::LowerFirst : FieldOrder::Unknown;
}
