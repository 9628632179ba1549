/*
 * Puts together the text that names a video track's codec. For DNxHD with complete metadata it is
 * made from the compression ID, with a note on alpha when the first sample is large enough to hold
 * a second plane; otherwise the track's own codec name serves. The plane is recognised by size
 * alone, without reading the sample's content.
 */
#include "Src/native/CodecDescription.h"

#include "Src/frontend/HostText.h"
#include "Src/native/AvidQTMetaHelper.h"
#include "Src/native/CodecFamilies.h"
#include "platform/codec/DNxHD.h"

namespace {

constexpr char kInvalidId[] =
    "$$$/Halvane/Importers/Tovaline/UnsupportedDNxHD_ID= - invalid compression ID";
constexpr char kUnnamedId[] = "$$$/Halvane/Importers/Tovaline/CompressionID=DNxHD compression ID ";
constexpr char kUncompressedAlpha[] =
    "$$$/Halvane/Importers/Tovaline/uncompressedAlpha= , uncompressed alpha channel";
constexpr char kCompressedAlpha[] =
    "$$$/Halvane/Importers/Tovaline/compressedAlpha= , compressed alpha channel";

constexpr uint32_t kDNxHD444 = 1256;
constexpr uint32_t kDNxHR444 = 1270;

// Validity is asked first, so an ID that is valid but has no entry to describe it still gets a
// neutral text with its number rather than being called invalid.
std::u16string DescribeCompressionId(uint32_t id)
{
    if (!Varnel::GetIsValidCompressionID(id)) {
        return GetLocalizedString(kInvalidId) + IntToUTF16String(int32_t(id));
    }
    if (const auto info = Varnel::GetCompressionInfoForCompressionID(id)) {
        return Varnel::MakeDisplayString(*info);
    }
    return GetLocalizedString(kUnnamedId) + IntToUTF16String(int32_t(id));
}

} // namespace

std::u16string GetSampleDescriptionCompressor(const QT::IQTTrackRef& track, uint32_t description)
{
    const AvidQTMetaHelper metadata(track);
    // GotAllData must be settled before the ID is asked for, which would throw without it;
    // HasDNxHDExtraPlane below relies on the same check.
    if (!IsDNxHDCodec(track->GetCodecType(0)) || !metadata.GotAllData()) {
        return track->GetCodecName(description);
    }
    std::u16string text = DescribeCompressionId(metadata.GetDNxHDCompressionID());
    QT::SampleTable first;
    bool compressed = false;
    // The sample is looked at only if the table could be read; a failure just leaves the alpha
    // note out.
    if (!KVL::Failed(track->GetSampleTableRange(0, 0, true, first)) &&
        HasDNxHDExtraPlane(first.front(), metadata, track->GetWidth(description),
                           track->GetHeight(description), compressed)) {
        text += GetLocalizedString(compressed ? kCompressedAlpha : kUncompressedAlpha);
    }
    return text;
}

std::u16string GetVideoCodecDescription(const QT::IQTMovieRef& movie)
{
    for (uint32_t index = 0; index < movie->GetTrackCount(); ++index) {
        const QT::IQTTrackRef track = movie->GetTrack(index);
        // Tracks of other media get a count of zero and are passed over. The first text that is
        // not empty wins, in track order and then description order.
        const uint32_t count =
            track->GetMediaType() == kMediaVideo ? track->GetSampleDescriptionCount() : 0;
        for (uint32_t description = 0; description < count; ++description) {
            if (auto text = GetSampleDescriptionCompressor(track, description); !text.empty()) {
                return text;
            }
        }
    }
    return {};
}

// The metadata must be complete, or its questions throw. `compressed` means something only when
// the result is true.
bool HasDNxHDExtraPlane(const QT::SampleEntry& sample, const AvidQTMetaHelper& metadata,
                        int32_t width, int32_t height, bool& compressed)
{
    constexpr int64_t kTrailerSize = 4;
    compressed = false;
    const uint32_t id = metadata.GetDNxHDCompressionID();
    // These two IDs are ruled out before any sizes are compared, so a larger sample of theirs is
    // never reported as having the plane.
    if (id == kDNxHD444 || id == kDNxHR444) {
        return false;
    }
    const int64_t frameSize = Varnel::GetCompressedFrameSizeFromCompressionID(id, width, height);
    const int64_t extra = sample.size - frameSize;
    // The surplus must match exactly, with or without the four-byte trailer; any other surplus is
    // no plane.
    const auto holds = [&](int64_t size) { return extra == size || extra == size + kTrailerSize; };

    // One value per pixel: 1920 x 1080 takes 2,073,600 bytes at 8 bits and 2,592,000 at 10.
    // Widening before the product keeps it in 64 bits, and multiplying by the depth before
    // dividing by 8 keeps the fraction of a byte that each 10-bit value adds.
    if (extra > 0 && holds(int64_t{width} * height * (metadata.GetIsDeep() ? 10 : 8) / 8)) {
        return true;
    }
    // A compressed plane takes as much room as the picture: with a frame size of 917,504, a sample
    // of 1,835,008 or 1,835,012 bytes has one.
    compressed = holds(frameSize);
    return compressed;
}
