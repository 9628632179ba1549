#include "platform/container/tracks/Timeline.h"

#include "platform/container/tracks/EditStart.h"
#include "platform/container/tracks/LongGop.h"
#include "platform/container/tracks/Samples.h"

#include <optional>
#include <vector>

namespace QT {
namespace {

constexpr uint64_t kLongestTime = uint64_t{1} << 60;

/// The stretch of media that a single edit shows, counted from the first picture.
struct Shown
{
    uint64_t start = 0;
    uint64_t end = 0;
    /// The end rounded to the nearest unit, as libavformat rounds it: a sample that begins before
    /// it is shown, however little of it the edit shows, as ffmpeg and the movie client show it.
    uint64_t nearestEnd = 0;
    /// One unit of the movie's time scale, by which a writer may have rounded the end.
    uint64_t tolerance = 1;
    /// The edit's length in the movie's units, and both time scales.
    uint64_t movieDuration = 0;
    uint32_t movieScale = 0;
    uint32_t trackScale = 0;

    bool Reaches(uint64_t time) const { return end + tolerance > time; }

    /// The length of the media shown up to the end of a last picture that begins `lastStart`
    /// after the edit's start and ends `kept` after it. A picture that lasts past the end by no
    /// more than a writer's rounding of it keeps its length; one that lasts further is cut at the
    /// end, rounded to the nearest unit where that lies more than a unit of the movie past it, as
    /// at a fine time scale, and else down, but not before it begins: a unit of the track may be
    /// far longer than the movie's, as at a time scale coarser than the rate, where a picture of
    /// two units, cut after one, would be given a frame past the edit.
    uint64_t CutLength(uint64_t lastStart, uint64_t kept) const
    {
        const uint64_t edited = nearestEnd - start;
        if (kept > edited + tolerance)
            return edited;
        if (__uint128_t{kept} * movieScale <= __uint128_t{movieDuration + 1} * trackScale)
            return kept;
        return std::min(kept, std::max(end - start, lastStart + 1));
    }
};

Shown ShownBy(const Edit& edit, const MovieData& movie, const TrackData& track, int64_t earliest)
{
    const auto mediaTime = std::min<int64_t>(edit.mediaTime, kLongestTime);
    const auto start = static_cast<uint64_t>(std::max<int64_t>(mediaTime - earliest, 0));
    return {start,
            start + Rescale(edit.duration, movie.timeScale, track.timeScale),
            start + RescaleNearest(edit.duration, movie.timeScale, track.timeScale),
            (uint64_t{track.timeScale} + movie.timeScale - 1) / movie.timeScale,
            std::min<uint64_t>(edit.duration, kLongestTime),
            movie.timeScale,
            track.timeScale};
}

/// How many samples begin before `time`.
uint32_t SamplesBefore(const SampleTables& tables, uint64_t time)
{
    uint32_t count = 0;
    uint64_t runStart = 0;
    for (const auto& run : tables.durations) {
        const auto duration = static_cast<uint64_t>(run.value);
        const uint64_t firstNeeds = runStart + 1;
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
    return SamplesBefore(tables, shown.nearestEnd);
}

/// Where the edit begins inside the track's first picture, libavformat hides that picture and
/// shows the next from the start, and the pictures end with the edit: as the same edit would show
/// them from the next picture on. Where it shows a frame or more of the hidden one (the next
/// picture's length), as a clock that jitters puts a picture before the movie's start, the
/// demuxer counts the edit's length from the next picture and shows the last one longer than
/// the media holds it, which these times cannot state: nothing then.
/// An edit that begins just inside the first picture, as a writer's rounding or a jittering
/// clock leaves it, shows that picture from its start on the movie client (FindPictureAtEditStart),
/// whose frames count from the picture's own time: nothing here either, so that the roads agree.
std::optional<Shown> FromPictureAfterCut(const SampleTables& tables, const Shown& shown)
{
    RunCursor durations(tables.durations);
    const auto next = static_cast<uint64_t>(durations.Advance(1));
    const auto frame = static_cast<uint64_t>(durations.Advance(1));
    if (next - shown.start >= frame)
        return std::nullopt;
    std::vector<int64_t> starts{0, static_cast<int64_t>(next)};
    for (uint64_t time = next + frame; starts.size() < tables.sampleCount && time < shown.end;
         time += static_cast<uint64_t>(durations.Advance(1))) {
        starts.push_back(static_cast<int64_t>(time));
    }
    const auto startOf = [&](size_t at) { return starts[at]; };
    if (FindPictureAtEditStart(
            starts.size(), startOf, startOf, [](size_t at) { return at > 0; },
            [](size_t at) { return at == 0; }, static_cast<int64_t>(shown.start))) {
        return std::nullopt;
    }
    Shown after = shown;
    after.start = next;
    return after;
}

void CutPictures(const SampleTables& tables, const Shown& edit, Timeline& timeline)
{
    const bool isInsideFirst = edit.start > 0 && tables.sampleCount > 1 &&
                               !tables.durations.empty() &&
                               uint64_t(tables.durations.front().value) > edit.start;
    const std::optional<Shown> shown =
        isInsideFirst ? FromPictureAfterCut(tables, edit) : std::optional<Shown>(edit);
    if (!shown)
        return;
    const uint32_t first = SamplesBefore(tables, shown->start);
    uint32_t end = SamplesUpToEnd(tables, *shown, timeline.mediaDuration);
    // Samples that last nothing at the media's end, where the edit ends too, are no part of what
    // it shows, as libavformat leaves them out; an edit that ends later shows them.
    if (end == tables.sampleCount && shown->nearestEnd <= timeline.mediaDuration) {
        const uint32_t before = SamplesBefore(tables, timeline.mediaDuration);
        end = before > first ? std::min(end, before) : end;
    }
    RunCursor durations(tables.durations);
    const int64_t firstTime = durations.Advance(first);
    // An edit that begins within a later picture shifts all the others against the frame rate.
    if (static_cast<uint64_t>(firstTime) != shown->start || end <= first)
        return;

    timeline.isExact = true;
    timeline.firstSample = first;
    timeline.sampleCount = end - first;
    timeline.earliestTime += firstTime;
    // A last picture that lasts past the edit's end is shown only until it: no frame of the
    // track begins at or after the end, however long the sample table says that picture lasts.
    // The end is the one that chose the pictures: cut at the end rounded down, a picture that
    // the rounded one shows a part of would be lost where the other falls on its start.
    const auto lastStart = static_cast<uint64_t>(durations.Advance(end - first - 1));
    const uint64_t kept = lastStart + static_cast<uint64_t>(durations.Advance(1));
    timeline.mediaDuration = timeline.duration = shown->CutLength(lastStart, kept);
    timeline.startOffset = 0;
}

/// Where the last picture that the edit shows a part of stops being shown, counted as the edit's
/// start is: the next picture's composition time, or the media's end. Long-GOP pictures are
/// counted by the edit's length, and one that it shows only a little of is a frame all the same.
uint64_t EndOfLastPictureShown(const SampleTables& tables, const Shown& shown,
                               uint64_t mediaDuration, int64_t earliest)
{
    std::vector<int64_t> shownAt;
    shownAt.reserve(tables.sampleCount);
    RunCursor durations(tables.durations);
    RunCursor offsets(tables.compositionOffsets);
    int64_t decoded = 0;
    for (uint32_t at = 0; at < tables.sampleCount; ++at) {
        shownAt.push_back(decoded + offsets.Advance(1) - earliest);
        decoded += durations.Advance(1);
    }
    std::ranges::sort(shownAt);
    const auto next = std::ranges::find_if(
        shownAt, [&](int64_t time) { return time >= 0 && uint64_t(time) >= shown.nearestEnd; });
    return next == shownAt.end() ? mediaDuration : uint64_t(*next);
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
            const uint64_t pictureEnd =
                EndOfLastPictureShown(tables, shown, timeline.mediaDuration, timeline.earliestTime);
            timeline.duration = std::max(shown.end, pictureEnd) - shown.start;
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

uint64_t FirstShownTime(const MovieData& movie, const TrackData& track)
{
    const int64_t earliest = EarliestCompositionTime(track.tables);
    uint64_t start = 0;
    int64_t mediaTime = 0;
    for (const Edit& edit : track.edits) {
        mediaTime = edit.mediaTime;
        if (mediaTime >= 0)
            break;
        start += RescaleNearest(edit.duration, movie.timeScale, track.timeScale);
    }
    return start + uint64_t(std::max<int64_t>(earliest - std::max<int64_t>(mediaTime, 0), 0));
}

uint64_t ShownPicturesLength(const MovieData& movie, const TrackData& track)
{
    const uint64_t samples =
        uint64_t(RunCursor(track.tables.durations).Advance(track.tables.sampleCount));
    // The pictures' times end where the last one ends, past the first one's composition offset.
    const uint64_t mediaEnd =
        samples + uint64_t(std::max<int64_t>(EarliestCompositionTime(track.tables), 0));
    uint64_t shown = track.edits.empty() ? samples : 0;
    // A gap between edits that show media lies among the pictures, and lasts as long as it says;
    // one before the first or after the last is no part of them.
    uint64_t gap = 0;
    for (const Edit& edit : track.edits) {
        const uint64_t length = RescaleNearest(edit.duration, movie.timeScale, track.timeScale);
        if (edit.mediaTime < 0) {
            gap += shown > 0 ? length : 0;
        } else if (const uint64_t media =
                       std::min(length, mediaEnd - std::min(mediaEnd, uint64_t(edit.mediaTime)));
                   media > 0) {
            shown += gap + media;
            gap = 0;
        }
    }
    // The sample table may make the last picture a unit or two longer than the header and the
    // edit, which round the pictures' true length, say. A header shorter by a frame or more
    // (stated in the movie's time scale, or of media that the edits show twice) is a writer's
    // mistake: every picture is shown all the same.
    const uint64_t header = track.mediaHeaderDuration;
    const uint64_t frame = track.tables.sampleCount == 0 ? 0 : samples / track.tables.sampleCount;
    return header != 0 && header < shown && shown - header < frame ? header : shown;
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
