/*
 * Turns a codec type into a new decompressor by walking one fixed table of types and maker
 * functions. Some rows fix a constructor argument, so a single class serves several types. Two
 * helpers build the codec parameters, a word split into four bytes, in the form that Initialize
 * takes.
 */
#include "platform/codec/Decompressor.h"

#include "platform/codec/decompressors/AvcIntraDecompressor.h"
#include "platform/codec/decompressors/DNxHDDecompressor.h"
#include "platform/codec/decompressors/PlainDecompressors.h"

#include <boost/make_shared.hpp>

namespace Varnel {
namespace {

// The arguments are part of the template, so each row of the table is a plain function pointer of
// one signature.
template <class Decompressor, auto... kArguments>
DecompressorPtr Make()
{
    return boost::make_shared<Decompressor>(kArguments...);
}

constexpr std::pair<FourCC, DecompressorPtr (*)()> kMakers[] = {
    {MakeFourCC("apco"), Make<ProResDecompressor, MakeFourCC("apco")>},
    {MakeFourCC("apcs"), Make<ProResDecompressor, MakeFourCC("apcs")>},
    {MakeFourCC("apcn"), Make<ProResDecompressor, MakeFourCC("apcn")>},
    {MakeFourCC("apch"), Make<ProResDecompressor, MakeFourCC("apch")>},
    {MakeFourCC("ap4h"), Make<ProResDecompressor, MakeFourCC("ap4h")>},
    {MakeFourCC("ap4x"), Make<ProResDecompressor, MakeFourCC("ap4x")>},
    {MakeFourCC("jpeg"), Make<JpegDecompressor>},
    {MakeFourCC("png "), Make<LibavDecompressor, AV_CODEC_ID_PNG>},
    {MakeFourCC("CFHD"), Make<LibavDecompressor, AV_CODEC_ID_CFHD>},
    {kCodecMotionJPEG2000, Make<LibavDecompressor, AV_CODEC_ID_JPEG2000>},
    {kCodecAnimation, Make<AnimationDecompressor>},
    {kCodecIMX, Make<ImxDecompressor>},
    {kCodecAVCIntra, Make<AvcIntraDecompressor>},
    {kCodecDNxHD, Make<DNxHDDecompressor>},
};

/// Codec parameters are one big-endian word.
CodecParams ParamsOf(uint32_t word)
{
    // The highest byte goes first: compression ID 1235 is 0x04D3 and becomes 00 00 04 D3.
    return {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
}

} // namespace

void CodecFactory::MakeDecompressor(FourCC codecType, DecompressorPtr& decompressor)
{
    // Emptied first, so that an unknown type does not leave the caller with an earlier
    // decompressor.
    decompressor.reset();
    for (const auto& maker : kMakers) {
        // The loop runs on after a match, so a type listed twice would yield its last row.
        if (maker.first == codecType)
            decompressor = maker.second();
    }
}

CodecParams MakeDNxHDCodecParams(zelmediatypes::PixelFormat, uint32_t compressionId, uint32_t,
                                 uint32_t)
{
    return ParamsOf(compressionId);
}

CodecParams MakeMCIntraCodecParams(uint32_t poolId)
{
    return ParamsOf(poolId);
}

} // namespace Varnel
