// The shape of a movie's pictures: the order of their fields and the aspect of their pixels.
#include "Src/native/AvidQTMetaHelper.h"
#include "Src/native/CodecFamilies.h"
#include "Src/native/OpenDecision.h"
#include "Src/native/QTNativeReader.h"
#include "Src/native/dv/DVCodecs.h"
#include "Src/native/dv/DVFrameInformation.h"
#include "platform/mediatypes/PixelAspectRatio.h"

using namespace zelmediatypes;

namespace {

/// From the two bytes of a 'fiel' atom.
FieldOrder ToFieldOrder(uint8_t fieldCount, uint8_t detail)
{
    // A single field has no order, so the detail byte is not looked at.
    if (fieldCount == 1) {
        return FieldOrder::Progressive;
    }
    if (fieldCount == 2 && (detail == 1 || detail == 9)) {
        return FieldOrder::UpperFirst;
    }
    if (fieldCount == 2 && (detail == 6 || detail == 14)) {
        return FieldOrder::LowerFirst;
    }
    // Reached by other field counts and by two fields with another detail, such as 0.
    return FieldOrder::Unknown;
}

} // namespace

// The flag tells whether there was a source for the answer, not whether the answer is useful: a
// field atom that can be read but holds other values gives Unknown with the flag set.
FieldOrder QTNativeReader::GetFieldOrder(bool& known) const
{
    known = true;
    if (IsDVCodec(mCodec)) {
        return GetDVFieldOrder(mCodec, mTimeScale, mSampleDuration);
    }
    if (IsIMXCodec(mCodec)) {
        const AvidQTMetaHelper metadata(mVideoTrack);
        // Only complete metadata that denies fields makes IMX progressive; where it is missing or
        // partial, the upper field comes first.
        return metadata.GotAllData() && !metadata.GetHasFields() ? FieldOrder::Progressive
                                                                 : FieldOrder::UpperFirst;
    }
    uint8_t fieldCount = 0;
    uint8_t detail = 0;
    known = !KVL::Failed(mVideoTrack->GetFieldInfo(0, fieldCount, detail));
    return known ? ToFieldOrder(fieldCount, detail) : FieldOrder::Unknown;
}

// Runs after BuildDVFrameInformation, whose findings choose the aspect of DV.
void QTNativeReader::ResolvePixelAspect()
{
    PixelAspectRatio stored;
    mVideoTrack->GetPixelAspect(0, stored.numerator, stored.denominator);

    std::optional<PixelAspectRatio> standard = GetDVPixelAspect(mCodec, mDVInformation, mHeight);
    if (IsDVCPROHDCodec(mCodec)) {
        // Relies on the table of DV codecs holding each DVCPRO HD codec. Its raster replaces the
        // container's, so whatever needs the size afterwards gets this one.
        const DVCodec& dv = *FindDVCodec(mCodec);
        mWidth = dv.width;
        mHeight = dv.height;
    } else if (!standard && IsIMXCodec(mCodec) && stored.numerator == 0 &&
               stored.denominator == 0) {
        standard = GetStandardPixelAspect(mHeight, false);
    }

    const PixelAspectRatio aspect = standard.value_or(NormalizePixelAspect(stored));
    mPixelAspectKnown = aspect.IsKnown();
    // Pictures need some aspect, so an unknown one becomes square, while the flag keeps
    // WriteVideoFacts from reporting it as a fact.
    mPixelAspect = mPixelAspectKnown ? aspect : kPixelAspectRatio_Square;
}

ImportResult QTNativeReader::BuildDVFrameInformation()
{
    // A picture of no pixels, which the host cannot make either, is damage that the reads of its
    // frames report: it is not taken for memory that ran out.
    if (!IsDVCodec(mCodec) || mDVInformation || mPixelFormats.empty() || mWidth <= 0 ||
        mHeight <= 0) {
        return ImportResult::Ok;
    }
    HostFrame frame;
    // Reading frame 0 needs the sample table, path, timing, depth, size and formats, so these must
    // be set before.
    if (const ImportResult read = ReadFrameNow(0, mPixelFormats.front(), frame);
        read != ImportResult::Ok) {
        return read == ImportResult::OutOfMemory ? read : ImportResult::Ok;
    }
    TV::BinaryData pulldown;
    mMovie->GetMetadataItem(MakeFourCC("24dv"), pulldown);
    const std::span<const uint8_t> bytes = frame.GetBytes();
    mDVInformation = AnalyzeDVFrame({bytes.data(), uint32_t(bytes.size())}, pulldown.GetBytes());
    return ImportResult::Ok;
}
