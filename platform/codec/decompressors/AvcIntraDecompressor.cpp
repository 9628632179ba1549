#include "platform/codec/decompressors/AvcIntraDecompressor.h"

#include "platform/container/atoms/AtomWalker.h"

namespace Varnel {
namespace {

constexpr uint8_t kStartCode[] = {0, 0, 0, 1};

void Append(std::vector<uint8_t>& stream, Bytes bytes)
{
    stream.insert(stream.end(), bytes.begin(), bytes.end());
}

void AppendUnit(std::vector<uint8_t>& stream, Bytes unit)
{
    Append(stream, kStartCode);
    Append(stream, unit);
}

std::vector<uint8_t> ParameterSetsOf(QT::ByteReader avcC)
{
    std::vector<uint8_t> stream;
    avcC.Skip(5); // version, profile, level, size of a length
    for (const int countMask : {0x1F, 0xFF}) {
        for (int left = avcC.U8() & countMask; left > 0; --left)
            AppendUnit(stream, avcC.Take(avcC.U16()));
    }
    return avcC.Ok() ? stream : std::vector<uint8_t>();
}

/// False, with the stream in any state, unless the sample is units behind lengths and then zeros.
bool AppendCountedUnits(std::vector<uint8_t>& stream, Bytes sample)
{
    QT::ByteReader reader(sample);
    // No unit of a picture is one byte long, so that length is a start code.
    if (QT::ByteReader(reader).U32() <= 1)
        return false;
    while (reader.Left() > sizeof kStartCode && QT::ByteReader(reader).U32() != 0)
        AppendUnit(stream, reader.Take(reader.U32()));
    return reader.Ok() && std::ranges::all_of(reader.Rest(), [](uint8_t b) { return b == 0; });
}

} // namespace

void AvcIntraDecompressor::Configure(AVCodecContext& context, const Setup& setup)
{
    // Not every frame is marked as a point of entry, though each is one.
    context.flags2 |= AV_CODEC_FLAG2_SHOW_ALL;
    mParameterSets = ParameterSetsOf(QT::OpenAtom(setup.codecData, {MakeFourCC("avcC")}));
    const auto tableIndex =
        setup.decoderParams.GetValue<int32_t>(kDecoderParameter_MainConceptSPSTableIndex);
    if (mParameterSets.empty() && tableIndex)
        mParameterSets = StandardParameterSets(*tableIndex);
}

bool AvcIntraDecompressor::DecodeSample(Bytes sample, bool, AVFrame& picture)
{
    // Ours go before every frame: its own come later and win, and another frame's never stay.
    mPacket = mParameterSets;
    if (!AppendCountedUnits(mPacket, sample)) {
        mPacket.resize(mParameterSets.size());
        Append(mPacket, sample);
    }
    if (!DecodePacket(mPacket, picture))
        return false;
    // The parameter sets of cameras claim the full range for what is video range.
    picture.color_range = AVCOL_RANGE_MPEG;
    return picture.pict_type == AV_PICTURE_TYPE_I;
}

} // namespace Varnel
