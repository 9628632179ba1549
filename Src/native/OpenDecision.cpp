/*
 * Turns facts about a track into the choice between reading it in process and leaving it to
 * another road, and finds its frame rate and samples. The video and audio decisions share the
 * tests for readable data and a plain edit list; video adds codec, depth, matrix and description
 * checks. The functions keep no state, so each answer rests on the arguments alone. The rate from
 * ChooseTrackFrameRate is in the form that FindSampleEntry takes, together with the track's own
 * time scale.
 */
#include "Src/native/OpenDecision.h"

#include "Src/frontend/DebugFlags.h"
#include "Src/native/AvidQTMetaHelper.h"
#include "Src/native/CodecFamilies.h"
#include "Src/native/QTNativeReader.h"
#include "platform/framework/IVideoFrame.h"
#include "platform/mediatypes/FrameTiming.h"
#include "platform/mediatypes/TrackRate.h"

#include <algorithm>
#include <vector>

using zelmediatypes::PixelAspectRatio;

namespace {

constexpr uint32_t kMostEdits = 1;

bool IsReadable(const QT::IQTTrackRef& track)
{
    // For data outside the movie only the first description is asked about.
    return track->HasLocalData() || track->IsExternalDataReadable(0);
}

bool DescriptionsDecodeAlike(const QT::IQTTrackRef& track)
{
    // Support is tested for the first description only, which speaks for the others if they are
    // identical. Where the metadata could not all be gathered, they are taken to be alike.
    const AvidQTMetaHelper metadata(track);
    return track->IsDescriptionSupported(0) &&
           (!metadata.GotAllData() || metadata.GetAllImageDescriptionsIdentical());
}

/// Only the ProRes decoder can turn a picture, and only upside down.
bool CanApplyMatrix(const QT::IQTTrackRef& track)
{
    return track->HasIdentityMatrix() ||
           (IsProResCodec(track->GetCodecType(0)) && DebugFlags::kEnableDirectProResDecode.IsOn() &&
            track->GetMatrixKind() == QT::MatrixKind::Rotated180);
}

} // namespace

VideoDecision DecideNativeVideo(const QTNativeReader& reader, const QT::IQTTrackRef& track)
{
    const FourCC codec = track->GetCodecType(0);
    const bool hasSimpleEdit = track->IsEditListSupported(kMostEdits);
    const bool hasOneDescription = track->GetSampleDescriptionCount() <= 1;
    // The depth limits concern raw RGB alone: 16 bits fails, 24 and 32 pass. Every other codec
    // passes whatever its depth.
    const bool hasUsableDepth =
        codec != kCodecRawRGB || (track->GetDepth(0) >= 24 && track->GetDepth(0) <= 32);

    VideoDecision decision;
    decision.isProtected = IsOneOf(codec, "drmi");
    // Does not depend on the decoder: a track with one edit and two descriptions that is readable
    // in order gets its duration checked even if isNative turns out false.
    decision.checkDuration = hasSimpleEdit && (hasOneDescription || track->IsReadableInOrder());
    // The tests stop at the first failure, so descriptions are compared only where there are
    // several, and the reader is asked about the codec only once the layout is acceptable.
    decision.isNative = IsReadable(track) && hasSimpleEdit &&
                        (hasOneDescription || DescriptionsDecodeAlike(track)) && hasUsableDepth &&
                        !decision.isProtected && reader.CanDecodeNatively(track, codec) &&
                        CanApplyMatrix(track);
    return decision;
}

bool DecideNativeAudio(const QT::IQTTrackRef& track, bool& isPlain)
{
    // Written on every path, before the codec is asked about: compressed sound with a simple
    // layout returns false but leaves isPlain true.
    isPlain = IsReadable(track) && track->IsEditListSupported(kMostEdits) &&
              track->GetSampleDescriptionCount() < 2;
    return isPlain && track->IsUncompressedAudio(0);
}

bool PicturesStartWithTheMovie(const QT::IQTTrackRef& pictures)
{
    // The null test has to come first, since the rest dereferences the track.
    return !pictures ||
           (pictures->IsEditListSupported(kMostEdits) && pictures->GetFirstShownTime() == 0);
}

bool TrackGeometryMatches(const QT::IQTTrackRef& track, PixelAspectRatio aspect)
{
    const FourCC codec = track->GetCodecType(0);
    if (IsDNxHDCodec(codec)) {
        return true;
    }
    const QT::DisplayRect shown = track->GetDisplayRect();
    const SvRect stored{0, 0, track->GetWidth(0), track->GetHeight(0)};
    if (shown.Height() != stored.Height()) {
        return false;
    }
    // DV may also be shown at its square-pixel width: 1280 x 1080 stored with 3:2 pixels matches a
    // width of 1920.
    if (shown.Width() == stored.Width() ||
        (IsDVCodec(codec) &&
         shown.Width() == TV::AdjustPixelAspectRectToSquarePixelRect(stored, aspect).Width())) {
        return true;
    }
    // A last chance for a display width that differs: the track's own dimensions may still equal
    // the stored size exactly. If they cannot be read, the geometry does not match.
    float width = 0;
    float height = 0;
    return !KVL::Failed(track->GetTrackDimensions(width, height)) &&
           width == float(stored.Width()) && height == float(stored.Height());
}

void ChooseTrackFrameRate(const QT::IQTTrackRef& track, const QT::SampleTable& samples,
                          uint32_t& timeScale, uint32_t& sampleDuration)
{
    // A sample before the last that lasts nothing shares its time with the next, which says
    // nothing of the rate: the pictures' times are the rest's, as ffprobe reads them.
    std::vector<uint32_t> durations;
    durations.reserve(samples.size());
    for (size_t at = 0; at < samples.size(); ++at) {
        // The last sample stays even with no duration, so a table that is not empty always yields
        // an entry: 0, 1001, 1001, 0 becomes 1001, 1001, 0.
        if (samples[at].duration != 0 || at + 1 == samples.size()) {
            durations.push_back(samples[at].duration);
        }
    }
    // Counts the samples, not the durations kept: fewer than two give no interval to take a rate
    // from, and a time scale of 0 is passed instead of the track's.
    const zelmediatypes::TrackRate rate =
        zelmediatypes::ChooseTrackRate(samples.size() < 2 ? 0 : track->GetTimeScale(), durations);
    timeScale = rate.timeScale;
    sampleDuration = rate.sampleDuration;
}

const QT::SampleEntry* FindSampleEntry(const QT::SampleTable& samples, int64_t time,
                                       zelmediatypes::TrackRate rate, uint32_t trackScale)
{
    // Has to precede the lookup, whose index is used unchecked. The pointer returned goes into the
    // caller's table and lasts only as long as its entries stay in place.
    if (samples.empty()) {
        return nullptr;
    }
    return &samples[zelmediatypes::PictureReachedAt(samples, time, rate, 1, trackScale,
                                                    &QT::SampleEntry::startTime)];
}
