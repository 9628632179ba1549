#include "platform/container/tracks/Timeline.h"

#include "platform/container/tracks/LongGop.h"
#include "platform/container/tracks/Samples.h"

namespace QT {
namespace {

constexpr uint64_t kLongestTime = uint64_t{1} << 60;

/// The stretch of media that a single edit shows, counted from the first picture.
struct Shown
{
    uint64_t start = 0;
    uint64_t end = 0;
    /// One unit of the movie's time scale, by which a writer may have rounded the end.
    uint64_t tolerance = 1;
    /// The end with the edit's length rounded to the nearest unit of the track's time scale, as
    /// libavformat reads it: where a sound that the edit cuts ends.
    uint64_t nearestEnd = 0;

    bool Reaches(uint64_t time) const { return end + tolerance > time; }

    /// How much of a sample must lie before the end for it to be shown.
    uint64_t LeastPartOf(uint64_t duration) const
    {
        return std::clamp<uint64_t>(duration / 2, 1, tolerance);
    }
};

Shown ShownBy(const Edit& edit, const MovieData& movie, const TrackData& track, int64_t earliest)
{
    const auto mediaTime = std::min<int64_t>(edit.mediaTime, kLongestTime);
    const auto start = static_cast<uint64_t>(std::max<int64_t>(mediaTime - earliest, 0));
    return {start, start + Rescale(edit.duration, movie.timeScale, track.timeScale),
            (uint64_t{track.timeScale} + movie.timeScale - 1) / movie.timeScale,
            start + RescaleNearest(edit.duration, movie.timeScale, track.timeScale)};
}

/// How many samples begin `leastPart(duration)` or more before `time`.
template <class LeastPart>
uint32_t SamplesBefore(const SampleTables& tables, uint64_t time, LeastPart leastPart)
{
    uint32_t count = 0;
    uint64_t runStart = 0;
    for (const auto& run : tables.durations) {
        const auto duration = static_cast<uint64_t>(run.value);
        const uint64_t firstNeeds = runStart + leastPart(duration);
        if (firstNeeds > time)
            break;
        count += static_cast<uint32_t>(
            duration ? std::min<uint64_t>((time - firstNeeds) / duration + 1, run.count)
                     : run.count);
        runStart += duration * run.count;
    }
    return count;
}

uint32_t SamplesUpToEnd(const SampleTables& tables, const Shown& shown, uint64_t mediaDuration)
{
    if (shown.Reaches(mediaDuration))
        return tables.sampleCount;
    return SamplesBefore(tables, shown.end, [&](uint64_t d) { return shown.LeastPartOf(d); });
}

void CutPictures(const SampleTables& tables, const Shown& shown, Timeline& timeline)
{
    const uint32_t first = SamplesBefore(tables, shown.start, [](uint64_t) { return 1; });
    const uint32_t end = SamplesUpToEnd(tables, shown, timeline.mediaDuration);
    RunCursor durations(tables.durations);
    const int64_t firstTime = durations.Advance(first);
    // An edit that begins within a picture shifts all the others against the frame rate.
    if (static_cast<uint64_t>(firstTime) != shown.start || end <= first)
        return;

    timeline.isExact = true;
    timeline.firstSample = first;
    timeline.sampleCount = end - first;
    timeline.earliestTime += firstTime;
    // A last picture that lasts past the edit's end is shown only until it: no frame of the
    // track begins at or after the end, however long the sample table says that picture lasts.
    const uint64_t kept = static_cast<uint64_t>(durations.Advance(end - first));
    const uint64_t edited = shown.end - shown.start;
    timeline.mediaDuration = timeline.duration = kept > edited + shown.tolerance ? edited : kept;
    timeline.startOffset = 0;
}

void CutSound(const TrackData& track, const Shown& shown, Timeline& timeline)
{
    const uint32_t rate = track.DescriptionAt(0).sound.sampleRate;
    const uint64_t total = timeline.frameCount;
    const uint64_t end =
        shown.Reaches(Rescale(total, rate, track.timeScale))
            ? total
            : std::min(total, RescaleNearest(shown.nearestEnd, track.timeScale, rate));
    timeline.isExact = true;
    timeline.firstFrame = std::min(end, Rescale(shown.start, track.timeScale, rate));
    timeline.frameCount = end - timeline.firstFrame;
    timeline.mediaDuration = Rescale(timeline.frameCount, rate, track.timeScale);
    timeline.duration = timeline.mediaDuration;
    timeline.startOffset = 0;
}

void ApplyEdit(const TrackData& track, const Shown& shown, Timeline& timeline)
{
    const SampleTables& tables = track.tables;
    const Description& description = track.DescriptionAt(0);
    timeline.startOffset = shown.start;

    if (description.sound.pcmFormat != 0) {
        CutSound(track, shown, timeline);
    } else if (track.mediaType == MakeFourCC("vide") && !tables.HasNonSyncSamples() &&
               !IsReordered(tables)) {
        CutPictures(tables, shown, timeline);
    } else if (shown.start < timeline.mediaDuration) {
        const bool isLongGop = IsLongGopCodec(description.format);
        // Long-GOP pictures after the edit's end may be anchors of pictures before it, so they
        // stay, and only the edit's length tells how many are shown.
        if (SamplesUpToEnd(tables, shown, timeline.mediaDuration) == tables.sampleCount) {
            timeline.isExact = shown.start == 0 || isLongGop;
            timeline.duration = timeline.mediaDuration - shown.start;
        } else if (isLongGop) {
            timeline.isExact = true;
            timeline.duration = shown.end - shown.start;
        }
    }
}

} // namespace

uint64_t Rescale(uint64_t value, uint32_t from, uint32_t to)
{
    if (from == 0)
        return 0;
    const auto scaled = static_cast<__uint128_t>(value) * to / from;
    return static_cast<uint64_t>(std::min<__uint128_t>(scaled, kLongestTime));
}

uint64_t RescaleNearest(uint64_t value, uint32_t from, uint32_t to)
{
    if (from == 0)
        return 0;
    const auto scaled = (static_cast<__uint128_t>(value) * to + from / 2) / from;
    return static_cast<uint64_t>(std::min<__uint128_t>(scaled, kLongestTime));
}

int64_t EarliestCompositionTime(const SampleTables& tables)
{
    if (tables.compositionOffsets.empty())
        return 0;
    RunCursor durations(tables.durations);
    int64_t time = 0;
    int64_t earliest = INT64_MAX;
    for (const auto& run : tables.compositionOffsets) {
        earliest = std::min(earliest, time + run.value);
        time += durations.Advance(run.count);
    }
    return earliest;
}

Timeline MakeTimeline(const MovieData& movie, const TrackData& track)
{
    Timeline timeline;
    timeline.sampleCount = track.tables.sampleCount;
    timeline.frameCount = CountSoundFrames(track);
    timeline.earliestTime = EarliestCompositionTime(track.tables);
    timeline.mediaDuration = RunCursor(track.tables.durations).Advance(timeline.sampleCount);

    const bool isWhole = !movie.isFragmented && track.timeScale != 0;
    if (isWhole && track.edits.empty()) {
        timeline.isExact = true;
        timeline.duration = timeline.mediaDuration;
        return timeline;
    }

    timeline.duration = Rescale(track.headerDuration, movie.timeScale, track.timeScale);
    if (isWhole && track.edits.size() == 1) {
        const Edit& edit = track.edits.front();
        if (edit.mediaTime >= 0 && edit.rate == kFixedOne)
            ApplyEdit(track, ShownBy(edit, movie, track, timeline.earliestTime), timeline);
    }
    return timeline;
}

} // namespace QT
