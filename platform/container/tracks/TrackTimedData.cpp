// Caption and timecode tracks. Their samples are few and stand alone, so any edit list is followed.
#include "platform/container/atoms/MediaFile.h"
#include "platform/container/atoms/StoredText.h"
#include "platform/container/tracks/Track.h"
#include "platform/core/Text.h"

namespace QT {
namespace {

/// How often edits may repeat a track's samples before the list is taken for an attack.
constexpr size_t kMostRepeats = 4;

/// The sample in force at a media time; the first one for any earlier time.
std::vector<Sample>::const_iterator SampleAt(const std::vector<Sample>& samples, int64_t time)
{
    // Finds the last sample that starts no later than `time`: of samples at 0, 100 and 200, time
    // 150 selects the one at 100. An empty list gives its end, which callers must not dereference.
    const auto next = std::ranges::upper_bound(samples, time, {}, &Sample::decodeTime);
    return next == samples.begin() ? next : next - 1;
}

/// Adds the samples of `length` units of media from `mediaTime` on, to be shown from `movieTime`.
void AddCaptions(const std::vector<Sample>& samples, int64_t mediaTime, uint64_t length,
                 uint64_t movieTime, CaptionSampleMap& captions)
{
    for (auto sample = SampleAt(samples, mediaTime); sample != samples.end(); ++sample) {
        // A sample already running when the edit begins gets a delay of 0, so it appears at the
        // edit's start.
        const auto delay =
            static_cast<uint64_t>(std::max<int64_t>(sample->decodeTime - mediaTime, 0));
        // Decode times ascend, so no later sample can fall within the edit either. A zero length
        // adds nothing.
        if (delay >= length)
            break;
        // The search returns the latest earlier sample even if it has ended: one at 100 lasting 30
        // is over at 150.
        const bool isOver =
            sample->decodeTime < mediaTime && sample->decodeTime + sample->duration <= mediaTime;
        if (sample->size > 0 && !isOver) {
            // The keys number the captions across all edits, so each new key is the greatest and
            // belongs at the end.
            captions.emplace_hint(captions.end(), captions.size(),
                                  CaptionSample{movieTime + delay, sample->offset, sample->size});
        }
    }
}

} // namespace

uint32_t Track::GetCaptionFormat(uint32_t description) const
{
    return mData.DescriptionAt(description).format;
}

Status Track::GetCaptionSampleMap(const std::u16string& path, CaptionSampleMap& captions,
                                  uint32_t description) const
{
    captions.clear();
    std::error_code ignored;
    // The sample offsets are valid only in the track's own media file, so `path` must name that
    // same file. A comparison that fails counts as a mismatch, without an exception.
    if (!IsExternalDataReadable(description) ||
        !std::filesystem::equivalent(ToFilePath(path), MediaPath(description), ignored))
        return kFileUnreadable;
    std::vector<Sample> samples;
    if (const Status status = KeptSamples(samples); status < 0)
        return status;

    // Without edits the media is shown from time 0 with no limit on its length.
    if (mData.edits.empty())
        AddCaptions(samples, 0, UINT64_MAX, 0, captions);
    uint64_t movieTime = 0;
    for (const Edit& edit : mData.edits) {
        // Edit durations are in the movie's scale. The running total stays in that scale and is
        // converted afresh for each edit, so rounding does not pile up.
        const auto inTrackScale = [&](uint64_t time) {
            return Rescale(time, mMovie->timeScale, mData.timeScale);
        };
        // A negative media time marks a gap: it adds no captions but still moves later ones back.
        // A gap of 300 at 600 a second delays them by 12,000 in a track scale of 24,000.
        if (edit.mediaTime >= 0) {
            AddCaptions(samples, edit.mediaTime, inTrackScale(edit.duration),
                        inTrackScale(movieTime), captions);
        }
        // Each edit may repeat the sample in force at its start, hence the allowance for edits.
        // Ten samples and three edits permit 43 captions.
        if (captions.size() > kMostRepeats * samples.size() + mData.edits.size())
            return kUnsupported;
        movieTime += edit.duration;
    }
    return kOk;
}

int64_t Track::FirstShownTime() const
{
    const auto edit =
        std::ranges::find_if(mData.edits, [](const Edit& e) { return e.mediaTime >= 0; });
    // A track with no edits, or with gaps alone, counts as starting at media time 0.
    return edit == mData.edits.end() ? 0 : edit->mediaTime;
}

Status Track::GetTimecodeDescription(TimecodeDescription& description,
                                     std::u16string& reelName) const
{
    const Description& first = mData.DescriptionAt(0);
    if (mData.mediaType != MakeFourCC("tmcd") || !first.isComplete)
        return kNotFound;
    description = first.timecode;
    // Set here because it depends on the edits and data references of the track, not on the
    // description alone.
    description.startElsewhere = FirstShownTime() != 0 || !HasLocalData();
    const Bytes name = UserDataText(Extension(0, MakeFourCC("name")).Rest());
    reelName = vodurav::utility::UTF8to16(DecodeStoredText(name));
    return kOk;
}

Status Track::GetTimecodeStartFrame(int64_t& frame) const
{
    const TimecodeDescription& description = mData.DescriptionAt(0).timecode;
    std::vector<Sample> samples;
    if (const Status status = KeptSamples(samples); status < 0)
        return status;
    // Guards the dereference of the sample found below and the division by the frame duration.
    if (samples.empty() || description.frameDuration == 0)
        return kNotFound;

    const Sample& sample = *SampleAt(samples, FirstShownTime());
    // Only the leading 32-bit number is needed. A shorter sample is read as it is, and the decoder
    // then reports it as damaged.
    const ByteBlock bytes =
        MediaFile(MediaPath(0)).Read(sample.offset, std::min<size_t>(sample.size, sizeof(int32_t)));
    if (const Status status = DecodeTimecodeSample(bytes, description, frame); status < 0)
        return status;
    const auto elapsed = static_cast<uint64_t>(FirstShownTime() - sample.decodeTime);
    // Adds the whole frames between the sample's start and the first shown time. At a scale of
    // 30,000 in both, 2002 units with a frame duration of 1001 turn frame 100 into 102.
    frame += Rescale(elapsed, mData.timeScale, description.timeScale) / description.frameDuration;
    return kOk;
}

Status Track::DecodeTimecodeSample(std::span<const uint8_t> sample, const TimecodeDescription&,
                                   int64_t& frame) const
{
    // A sample counts frames whether or not their numbers are shown with drops.
    ByteReader reader(sample);
    const int32_t number = reader.I32();
    // Leaves `frame` untouched when the sample is too short.
    if (!reader.Ok())
        return kDamaged;
    frame = number;
    return kOk;
}

} // namespace QT
