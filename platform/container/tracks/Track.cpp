/*
 * Answers questions about a track's times, samples, descriptions and media files from the parsed
 * movie. The constructor works out the timeline once; the other methods only read it and the movie
 * data. Most sample queries start from KeptSamples, which lists the samples that the timeline
 * keeps, and turn that list into table entries, an MPEG frame table or a structure report. A
 * negative status is a failure and is passed on before the list is used.
 */
#include "platform/container/tracks/Track.h"

#include "platform/container/atoms/ColourAtom.h"
#include "platform/container/atoms/MediaFile.h"
#include "platform/container/tracks/LongGop.h"

namespace QT {
namespace {

/// The host takes durations as signed 32-bit numbers.
constexpr int64_t kLatestTime = INT32_MAX;

// Clamps rather than wraps: 5,000,000,000 gives 4,294,967,295, where a plain cast would give
// 705,032,704.
uint32_t Saturated(uint64_t value)
{
    return static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX));
}

// Tells whether samples of one description can go to a decoder that was set up from the other.
bool DecodeAlike(const Description& a, const Description& b)
{
    const auto facts = [](const Description& d) {
        return std::tie(d.format, d.isComplete, d.video.width, d.video.height, d.video.depth,
                        d.sound.sampleRate, d.sound.channelCount, d.sound.pcmFormat);
    };
    const auto parameterSets = [](const Description& d) {
        return OpenAtom(d.extensions, {MakeFourCC("avcC")}).Rest();
    };
    // A decoder takes the matrix of its YUV from the first description's 'colr' atom where the
    // pictures name none: another description's pictures would be converted by the wrong one.
    return facts(a) == facts(b) && std::ranges::equal(parameterSets(a), parameterSets(b)) &&
           ReadColourMatrix(a.extensions) == ReadColourMatrix(b.extensions);
}

/// Start times are counted from `zero` on the clock that `time` selects.
Status MakeEntries(const std::vector<Sample>& samples, int64_t Sample::*time, int64_t zero,
                   SampleTable& entries)
{
    // Only the last sample is tested, so the samples must already ascend in the chosen time. Its
    // end, counted from `zero`, has to fit: with `zero` 1000 and a duration of 100 it may start at
    // 2,147,484,547 at the latest.
    if (!samples.empty() && samples.back().*time > kLatestTime + zero - samples.back().duration)
        return kUnsupported;
    entries.reserve(samples.size());
    for (const Sample& sample : samples) {
        entries.push_back({sample.offset, sample.duration,
                           static_cast<uint32_t>(sample.*time - zero), sample.size, sample.isSync});
    }
    return kOk;
}

} // namespace

// The initialisers read mMovie and not `movie`, which has been moved from by then. The index must
// be that of one of the movie's tracks.
Track::Track(std::shared_ptr<const MovieData> movie, uint32_t index)
    : mMovie(std::move(movie)), mData(mMovie->tracks[index]), mIndex(index),
      mTimeline(MakeTimeline(*mMovie, mData))
{}

bool Track::HasLocalData() const
{
    return std::ranges::all_of(mData.descriptions, [&](const Description& description) {
        return mData.ReferenceOf(description).isLocal;
    });
}

const std::filesystem::path& Track::MediaPath(uint32_t description) const
{
    const DataReference& reference = mData.ReferenceOf(mData.DescriptionAt(description));
    return reference.isLocal ? mMovie->path : reference.path;
}

bool Track::IsExternalDataReadable(uint32_t description) const
{
    // One path stands for the whole track, so the descriptions must all lead to the same file
    // before it is opened.
    for (uint32_t other = 0; other < mData.descriptions.size(); ++other) {
        if (MediaPath(other) != MediaPath(description))
            return false;
    }
    return description < mData.descriptions.size() && MediaFile(MediaPath(description)).IsOpen();
}

uint32_t Track::GetMediaDuration() const
{
    return Saturated(mTimeline.mediaDuration);
}

uint64_t Track::GetHeaderDuration() const
{
    // The header states its duration in the movie's time scale: 1200 at 600 a second becomes
    // 48,000 in a track that counts 24,000.
    return Rescale(mData.headerDuration, mMovie->timeScale, mData.timeScale);
}

uint64_t Track::GetShownPicturesLength() const
{
    return QT::ShownPicturesLength(*mMovie, mData);
}

uint32_t Track::GetMediaStartTime() const
{
    return Saturated(mTimeline.startOffset);
}

uint64_t Track::GetFirstShownTime() const
{
    // The qualifier is needed: the private member of the same name would hide the namespace's
    // function.
    return QT::FirstShownTime(*mMovie, mData);
}

bool Track::IsEditListSupported(uint32_t mostEdits) const
{
    return mTimeline.isExact && mData.edits.size() <= mostEdits;
}

uint32_t Track::GetSampleCount() const
{
    // Uncompressed sound is counted in frames and everything else in stored samples. The first
    // description decides for the whole track.
    return IsUncompressedAudio(0) ? Saturated(mTimeline.frameCount) : mTimeline.sampleCount;
}

uint32_t Track::GetSampleDescriptionCount() const
{
    return static_cast<uint32_t>(mData.descriptions.size());
}

bool Track::IsDescriptionSupported(uint32_t description) const
{
    const Description& chosen = mData.DescriptionAt(description);
    // Completeness is among the compared facts, so one incomplete description makes every
    // description unsupported.
    return chosen.isComplete && std::ranges::all_of(mData.descriptions, [&](const auto& other) {
               return DecodeAlike(chosen, other);
           });
}

bool Track::IsReadableInOrder() const
{
    // Equal neighbouring offsets still count as sorted.
    return std::ranges::is_sorted(mData.tables.chunkOffsets);
}

Status Track::KeptSamples(std::vector<Sample>& samples) const
{
    return ListSamples(*mMovie, mData, mTimeline.firstSample, mTimeline.sampleCount, samples);
}

Status Track::GetSampleTable(bool asShown, bool inDecodeOrder, SampleTable& entries) const
{
    entries.clear();
    if (asShown && mData.edits.size() > 1)
        return kMoreThanOneEdit;
    std::vector<Sample> samples;
    // An empty list ends here with an empty table, because the next step reads the first sample.
    if (const Status status = KeptSamples(samples); status < 0 || samples.empty())
        return status;
    // Decode times count from the first kept sample, and no sample is dropped on this path, even
    // if `asShown` is set.
    if (!asShown || inDecodeOrder)
        return MakeEntries(samples, &Sample::decodeTime, samples.front().decodeTime, entries);

    // MakeEntries relies on ascending times. The stable sort leaves samples of equal composition
    // time in decode order.
    if (IsReordered(mData.tables))
        std::ranges::stable_sort(samples, {}, &Sample::compositionTime);
    const int64_t start = mTimeline.earliestTime + static_cast<int64_t>(mTimeline.startOffset);
    // Removing the earlier samples keeps the unsigned start times from wrapping. With a start of
    // 1001, samples at 0, 1001 and 2002 leave two entries, at 0 and 1001.
    std::erase_if(samples, [&](const Sample& sample) { return sample.compositionTime < start; });
    return MakeEntries(samples, &Sample::compositionTime, start, entries);
}

Status Track::GetSampleTableRange(uint32_t first, uint32_t last, bool asShown,
                                  SampleTable& entries) const
{
    SampleTable all;
    const Status status = GetSampleTable(asShown, false, all);
    entries.clear();
    if (status < 0)
        return status;
    // Both ends are inclusive, so an empty table has no valid range, and `last` must be below the
    // size before one is added to it.
    if (first > last || last >= all.size())
        return kNotFound;
    entries.assign(all.begin() + first, all.begin() + last + 1);
    return kOk;
}

Status Track::GetFirstSampleLocation(uint64_t& offset, uint32_t& size) const
{
    std::vector<Sample> samples;
    if (const Status status = ListSamples(*mMovie, mData, mTimeline.firstSample, 1, samples);
        status < 0)
        return status;
    offset = samples.front().offset;
    size = samples.front().size;
    return kOk;
}

Status Track::GetMPEGFrameTable(MPEGFrameTable& table) const
{
    table.clear();
    std::vector<Sample> samples;
    if (const Status status = KeptSamples(samples); status < 0)
        return status;
    table = MakeFrameTable(samples);
    // On kUnsupported the table still holds the entries that could be made.
    return table.size() == samples.size() ? kOk : kUnsupported;
}

bool Track::NeedsMPEGStructureCheck() const
{
    // Even a track of nothing but sync samples: a writer may just have left the list out.
    return IsLongGopCodec(GetCodecType(0));
}

bool Track::PassesMPEGStructureCheck() const
{
    // Runs the whole check anew at each call; an empty problem text means that the track passed.
    return GetMPEGStructureProblem().empty();
}

std::string Track::GetMPEGStructureProblem() const
{
    std::vector<Sample> samples;
    if (KeptSamples(samples) < 0)
        return "The sample table cannot be read";
    return FindUnservableFrames(samples, mData.timeScale, mTimeline.startOffset, MediaPath(0));
}

ByteReader Track::Extension(uint32_t description, uint32_t type) const
{
    return OpenAtom(mData.DescriptionAt(description).extensions, {type});
}

} // namespace QT
