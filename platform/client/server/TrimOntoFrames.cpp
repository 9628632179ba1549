// Spans of frames in a trim's counting track, and pictures re-timed onto them.
#include "platform/client/server/TrimPlan.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <tuple>

namespace LobrinServer {
namespace {

/// When frame `frame` begins, `first` being the first picture's time: at its time, or where a
/// picture that counts as the frame's begins after it, or before it: of pictures that jitter, as
/// far as they do, and of others, a unit before it where the frame before does not reach it.
/// `shownTimes` are the shown pictures' times in order. A picture that the frame before shows
/// (ShownFrames) is none of this frame's: one that begins nearly half a frame late may begin
/// after the earliest time of the next frame's picture. Where every frame reaches only to before
/// its time, after a first picture cut short, the frame's picture is the first to begin after the
/// reach of the frame before.
__int128 FrameBoundary(const std::vector<int64_t>& shownTimes, const FrameClock& clock,
                       int64_t first, uint64_t frame)
{
    const __int128 time = first + clock.FrameTime(frame);
    // A picture that begins at the frame's time begins it, though another that replaces it
    // within the frame begins a unit later: the span of frames before ends where it begins.
    __int128 earliest = clock.jitter > 0 ? time - clock.jitter - 1 : time - 1;
    if (frame > 0 && clock.jitter > 0) {
        earliest = std::max(earliest, first + clock.ReachTime(frame - 1));
    } else if (frame > 0 && clock.lateJitter < 0) {
        earliest = first + clock.ReachTime(frame - 1);
    }
    const auto next = std::upper_bound(shownTimes.begin(), shownTimes.end(), earliest,
                                       [](__int128 at, int64_t start) { return at < start; });
    if (next != shownTimes.end() && *next <= first + clock.ReachTime(frame)) {
        return *next;
    }
    // A picture that begins a unit before the frame's time, beyond the reach of the frame before,
    // is first shown by this frame, as after a first picture cut a unit short each later one
    // begins a unit early: the frame begins with it, so that a copy from it holds the whole
    // picture and none of the one before. Pictures further before it, as jitter or a first
    // picture cut by more leaves them, are found within the jitter's reach or keep its time.
    if (frame > 0 && clock.jitter == 0 && next != shownTimes.begin() &&
        *std::prev(next) == time - 1 && *std::prev(next) > first + clock.ReachTime(frame - 1)) {
        return *std::prev(next);
    }
    return time;
}

/// Whether every picture is a key frame, decoded when it is shown.
bool StandAlone(const std::vector<PacketTimes>& packets)
{
    return std::all_of(packets.begin(), packets.end(), [](const PacketTimes& packet) {
        return packet.isKey && !packet.isOpenKey && packet.isShown && !packet.isEmpty &&
               packet.pts == packet.dts;
    });
}

std::vector<int64_t> ShownTimes(const std::vector<PacketTimes>& packets)
{
    std::vector<int64_t> times;
    for (const PacketTimes& packet : packets) {
        if (packet.isShown) {
            times.push_back(packet.pts);
        }
    }
    std::sort(times.begin(), times.end());
    return times;
}

} // namespace

std::optional<TimeSpan> FindTimedSpan(const std::vector<PacketTimes>& packets, TimeBase base,
                                      FrameRate rate, uint32_t start, uint32_t count,
                                      int64_t heldUntil, bool isEndCutByEdit)
{
    const auto shownCount = size_t(std::count_if(
        packets.begin(), packets.end(), [](const PacketTimes& packet) { return packet.isShown; }));
    const std::optional<TimeSpan> whole = shownCount > 0 && shownCount <= UINT32_MAX
                                              ? FindFrameSpan(packets, 0, uint32_t(shownCount))
                                              : std::nullopt;
    if (count == 0 || !whole || rate.timeScale == 0 || rate.sampleDuration == 0 ||
        base.numerator <= 0 || base.denominator <= 0) {
        return std::nullopt;
    }
    const int64_t first = whole->start;
    const int64_t end = std::max(whole->end, heldUntil);
    int64_t lastStart = first;
    for (const PacketTimes& packet : packets) {
        if (packet.isShown) {
            lastStart = std::max(lastStart, packet.pts);
        }
    }
    const std::vector<int64_t> shownTimes = ShownTimes(packets);
    // Frames count the pictures where a coarse time scale rounded their times (ShownFrames).
    if (AreRoundedTogether(shownTimes, FrameClock{base, rate})) {
        return FindFrameSpan(packets, start, count);
    }
    FrameClock clock = FrameClock{base, rate}.Over(shownTimes);
    clock.isEndCut = isEndCutByEdit && clock.IsEndCutAt(lastStart, end);
    const unsigned __int128 frames = clock.CountFrames(first, lastStart, end);
    if (uint64_t{start} + count > frames) {
        return std::nullopt;
    }
    __int128 from = FrameBoundary(shownTimes, clock, first, start);
    // Frames after a first picture that the writer lengthened begin up to a unit before their
    // times, rounded down: the last of them ends with the track.
    const bool isLast = clock.lead > 0 && uint64_t{start} + count == frames;
    const __int128 to =
        isLast ? end
               : std::min<__int128>(
                     FrameBoundary(shownTimes, clock, first, uint64_t{start} + count), end);
    // The host counts a frame for the last picture where it begins before that frame's time
    // (each picture a little early, as after a first picture cut short) and the track ends
    // before the frame's time: that frame shows the last picture, for as long as the track holds.
    if (from >= end && to == end && lastStart < end && uint64_t{start} + count == frames) {
        from = lastStart;
    }
    if (from >= to || to > std::numeric_limits<int64_t>::max()) {
        return std::nullopt;
    }
    return TimeSpan{int64_t(from), int64_t(to)};
}

TimeSpan CrowdedPictureSpan(const std::vector<PacketTimes>& packets, TimeBase base, FrameRate rate,
                            uint32_t start, uint32_t count, int64_t end, TimeSpan span)
{
    const std::vector<int64_t> shownTimes = ShownTimes(packets);
    const FrameClock clock{base, rate};
    if (shownTimes.empty() || count == 0 || !clock.IsValid() || end <= shownTimes.back()) {
        return span;
    }
    const ShownFrames frames(shownTimes, end, clock);
    const uint64_t last = uint64_t{start} + count - 1;
    if (!frames.IsCrowded() || last >= uint64_t(frames.GetCount())) {
        return span;
    }
    // A crowded picture is shown at or after its time, never before: the frames' span holds the
    // later ones, and the range's first frame may show one that began frames earlier.
    const int64_t first = shownTimes[frames.GetPicture(int32_t(start))];
    const int64_t lastShown = shownTimes[frames.GetPicture(int32_t(last))];
    return {std::min(span.start, first), std::max(span.end, lastShown + 1)};
}

bool ShowsOnePictureAFrame(const std::vector<PacketTimes>& packets, TimeBase base, FrameRate rate,
                           TimeSpan span, uint32_t count)
{
    if (!FrameClock{base, rate}.IsValid() || count == 0) {
        return false;
    }
    std::vector<int64_t> starts;
    for (const PacketTimes& packet : packets) {
        if (packet.isShown && packet.pts >= span.start && packet.pts < span.end) {
            starts.push_back(packet.pts);
        }
    }
    std::sort(starts.begin(), starts.end());
    if (starts.size() != count || starts.front() != span.start) {
        return false;
    }
    // Only the track's first picture may have been moved to its start by the writer; a range
    // within the track begins with a held one.
    const std::vector<int64_t> shownTimes = ShownTimes(packets);
    const bool isTrackStart =
        shownTimes.front() >= span.start && FrameClock{base, rate}.Over(shownTimes).lead > 0;
    const FrameClock clock =
        FrameClock{base, rate}.Over(starts, isTrackStart ? zelmediatypes::TimesOf::TrackStart
                                                         : zelmediatypes::TimesOf::WithinTrack);
    for (size_t frame = 0; frame < starts.size(); ++frame) {
        const __int128 frameTime = clock.FrameTime(frame);
        if (__int128{starts[frame]} - span.start > clock.ReachTime(frame) ||
            (frame + 1 < starts.size() && __int128{starts[frame + 1]} - span.start <= frameTime)) {
            return false;
        }
    }
    return clock.CountFrames(span.start, starts.back(), span.end) == count;
}

FrameSamples SpreadOverFrames(const std::vector<PacketTimes>& packets, TimeBase base,
                              FrameRate rate, uint32_t start, uint32_t count, TimeSpan span)
{
    // Each copy holds the picture's bytes again: a picture held for long, such as a still over
    // minutes, is copied for its first frames only.
    constexpr uint64_t kMostCopiesPerPicture = 8;
    constexpr uint64_t kCopiesAlways = 32;
    if (!StandAlone(packets) || packets.empty() || count == 0 ||
        !FrameClock{base, rate}.IsValid()) {
        return {};
    }
    std::vector<size_t> byTime(packets.size());
    for (size_t at = 0; at < packets.size(); ++at) {
        byTime[at] = at;
    }
    // Of pictures that share a time, which stand alone and are given in decode order, the last
    // decoded is the one shown there.
    std::stable_sort(byTime.begin(), byTime.end(),
                     [&](size_t a, size_t b) { return packets[a].pts < packets[b].pts; });
    const int64_t first = packets[byTime.front()].pts;
    std::vector<int64_t> shownTimes(byTime.size());
    std::transform(byTime.begin(), byTime.end(), shownTimes.begin(),
                   [&](size_t at) { return packets[at].pts; });
    // Where a coarse time scale rounded the pictures' times, frame n is picture n (ShownFrames),
    // each at its frame's time, which the copy's time scale, the source's, rounds as before.
    const uint64_t end = uint64_t{start} + count;
    if (AreRoundedTogether(shownTimes, FrameClock{base, rate})) {
        if (end > byTime.size()) {
            return {};
        }
        FrameSamples samples;
        for (uint64_t frame = start; frame < end; ++frame) {
            samples.packets.push_back(byTime[frame]);
            samples.starts.push_back(int64_t(first + FrameClock{base, rate}.FrameTime(frame)));
            samples.frames.push_back(frame - start);
        }
        return samples;
    }
    const FrameClock clock = FrameClock{base, rate}.Over(shownTimes);
    const int64_t shownEnd = ShownEnd(packets, shownTimes.back());
    const ShownFrames frames(shownEnd > shownTimes.back() ? shownTimes : std::vector<int64_t>{},
                             shownEnd, FrameClock{base, rate});
    const bool isCrowded = frames.IsCrowded();
    // The first frame that a picture beginning at a time is shown in.
    const auto firstFrameFrom = [&](int64_t time) {
        return clock.FirstFrameShowing(uint64_t(time) - uint64_t(first));
    };
    // The runs of frames that show one picture each: the picture's packet, its first frame and
    // the frame after its last.
    struct Run
    {
        size_t packet;
        uint64_t from;
        uint64_t to;
    };
    std::vector<Run> runs;
    size_t shown = 0;
    for (uint64_t frame = start; frame < end;) {
        const __int128 time = FrameBoundary(shownTimes, clock, first, frame);
        if (time < span.start || time >= span.end) {
            return {};
        }
        const __int128 reach = first + clock.ReachTime(frame);
        while (shown + 1 < byTime.size() && packets[byTime[shown + 1]].pts <= reach) {
            ++shown;
        }
        // Pictures crowded into one frame before an empty one are each a frame, as the reader
        // shows them.
        if (isCrowded && frame < uint64_t(frames.GetCount())) {
            shown = frames.GetPicture(int32_t(frame));
        }
        const uint64_t next = shown + 1 < byTime.size()
                                  ? std::min(firstFrameFrom(packets[byTime[shown + 1]].pts), end)
                                  : end;
        runs.push_back({byTime[shown], frame, std::max(next, frame + 1)});
        frame = runs.back().to;
    }
    FrameSamples samples;
    const auto add = [&](size_t packet, uint64_t frame) {
        samples.packets.push_back(packet);
        samples.starts.push_back(int64_t(FrameBoundary(shownTimes, clock, first, frame)));
        samples.frames.push_back(frame - start);
    };
    if (count <= kCopiesAlways + kMostCopiesPerPicture * runs.size()) {
        for (const Run& run : runs) {
            for (uint64_t frame = run.from; frame < run.to; ++frame) {
                add(run.packet, frame);
            }
        }
        return samples;
    }
    // A picture held for longer is copied twice: once for a single frame and once for the rest.
    // Among the first samples, whose durations give the rate, a single frame then comes second:
    // the first picture's single frame is its last, every other's its first.
    for (const Run& run : runs) {
        add(run.packet, run.from);
        if (run.to - run.from > 1) {
            add(run.packet, &run == &runs.front() ? run.to - 1 : run.from + 1);
        }
    }
    return samples;
}

std::optional<SharedTimesRange> SpreadSharedTimes(const std::vector<PacketTimes>& packets,
                                                  uint32_t start, uint32_t count)
{
    if (!StandAlone(packets) || count == 0 || start >= packets.size() ||
        count > packets.size() - start) {
        return std::nullopt;
    }
    SharedTimesRange range;
    const size_t end = size_t{start} + count;
    for (size_t at = start; at < end; ++at) {
        range.samples.packets.push_back(at);
        range.samples.starts.push_back(packets[at].pts);
        range.samples.frames.push_back(at - start);
    }
    range.span.start = packets[start].pts;
    const PacketTimes& last = packets[end - 1];
    range.span.end = end < packets.size() ? packets[end].pts : EndOf(last);
    // A range of pictures that all share one time still begins and ends somewhere.
    range.span.end = std::max(range.span.end, EndOf(packets[start]));
    return range;
}

bool IsOffTheFrames(const std::vector<PacketTimes>& packets, TimeBase base, FrameRate rate)
{
    const std::vector<int64_t> shownTimes = ShownTimes(packets);
    const FrameClock clock{base, rate};
    return !shownTimes.empty() && clock.IsValid() && clock.Over(shownTimes).IsJittered();
}

bool IsHeldInto(const std::vector<PacketTimes>& packets, TimeBase base, FrameRate rate,
                uint32_t frame, int64_t end)
{
    const std::vector<int64_t> shownTimes = ShownTimes(packets);
    const FrameClock clock{base, rate};
    if (frame == 0 || shownTimes.empty() || !clock.IsValid() || end <= shownTimes.back()) {
        return false;
    }
    const ShownFrames frames(shownTimes, end, clock);
    return int64_t{frame} < frames.GetCount() &&
           frames.GetPicture(int32_t(frame)) == frames.GetPicture(int32_t(frame - 1));
}

bool CannotStateTheRate(const std::vector<PacketTimes>& packets, TimeBase base, FrameRate rate,
                        uint32_t start)
{
    const __int128 units = __int128{rate.sampleDuration} * base.denominator;
    const __int128 unit = __int128{rate.timeScale} * base.numerator;
    if (unit <= 0 || units % unit != 0) {
        return true;
    }
    const std::vector<int64_t> shownTimes = ShownTimes(packets);
    const FrameClock clock = FrameClock{base, rate}.Over(shownTimes);
    if (shownTimes.empty() || !clock.IsValid()) {
        return false;
    }
    if (clock.IsJittered() || (start == 0 && clock.lead > 0)) {
        return true;
    }
    const int64_t end = ShownEnd(packets, shownTimes.back());
    return end > shownTimes.back() &&
           ShownFrames(shownTimes, end, FrameClock{base, rate}).IsCrowded();
}

std::optional<RetimedPackets> RetimeOntoFrames(const std::vector<PacketTimes>& packets,
                                               TimeBase base, FrameRate rate, uint32_t start,
                                               uint32_t count, int64_t end, const StreamPlan& plan,
                                               int64_t frameUnits)
{
    const std::vector<int64_t> shownTimes = ShownTimes(packets);
    const FrameClock clock{base, rate};
    if (shownTimes.empty() || plan.IsEmpty() || !clock.IsValid() || frameUnits <= 0 ||
        end <= shownTimes.back()) {
        return std::nullopt;
    }
    const ShownFrames frames(shownTimes, end, clock);
    const uint64_t last = uint64_t{start} + count;
    if (count == 0 || last > uint64_t(frames.GetCount())) {
        return std::nullopt;
    }
    // The first frame that shows each picture, past the range's end too: a picture that the
    // copy's edit hides is still placed among the others as the frames count them, for the
    // nearest frame to its time may be a neighbour's where pictures jitter. One that no frame
    // shows is placed by its nearest frame.
    constexpr int64_t kNone = std::numeric_limits<int64_t>::min();
    std::vector<int64_t> firstFrame(shownTimes.size(), kNone);
    for (uint64_t frame = uint64_t(frames.GetCount()); frame-- > 0;) {
        firstFrame[frames.GetPicture(int32_t(frame))] = int64_t(frame);
    }
    firstFrame[frames.GetPicture(int32_t(start))] = start;
    const int64_t first = shownTimes.front();
    const __int128 perFrame = __int128{base.denominator} * rate.sampleDuration;
    const auto nearestFrame = [&](int64_t time) {
        const __int128 twice =
            2 * (__int128{time} - first) * base.numerator * rate.timeScale + perFrame;
        return int64_t(twice >= 0 ? twice / (2 * perFrame) : -((-twice - 1) / (2 * perFrame)) - 1);
    };
    // Where a coarse time scale rounded the pictures' times, each is a frame of its own, those
    // that the edit hides too: one that lies before the first shown, or after the last, is
    // placed a frame before or after the one beside it, as its nearest frame may be its
    // neighbour's (two pictures a unit apart at 24 a second at 30).
    std::vector<int64_t> hidden;
    if (AreRoundedTogether(shownTimes, clock)) {
        for (size_t at = plan.firstPacket; at < plan.endPacket; ++at) {
            if (!packets[at].isShown) {
                hidden.push_back(packets[at].pts);
            }
        }
        std::ranges::sort(hidden);
    }
    const auto placedFrame = [&](int64_t time) {
        if (time < first) {
            return -int64_t(std::lower_bound(hidden.begin(), hidden.end(), first) -
                            std::lower_bound(hidden.begin(), hidden.end(), time));
        }
        return int64_t(frames.GetCount()) - 1 +
               int64_t(std::upper_bound(hidden.begin(), hidden.end(), time) -
                       std::upper_bound(hidden.begin(), hidden.end(), shownTimes.back()));
    };
    // Where no shown picture is decoded after one shown later, the decoder gives pictures that
    // share a time in decode order, and the frames show the last of them.
    bool isInOrder = true;
    for (size_t at = plan.firstPacket + 1; at < plan.endPacket && isInOrder; ++at) {
        isInOrder = !packets[at].isShown || !packets[at - 1].isShown ||
                    packets[at].pts >= packets[at - 1].pts;
    }
    const auto isReplacedByTwin = [&](size_t at) {
        return isInOrder && at + 1 < plan.endPacket && packets[at + 1].isShown &&
               packets[at + 1].pts == packets[at].pts;
    };
    RetimedPackets retimed;
    // The copied packets by the source's time: their decode index from the plan's first, and
    // whether no frame shows their picture.
    std::vector<std::tuple<int64_t, size_t, bool>> bySource;
    for (size_t at = plan.firstPacket; at < plan.endPacket; ++at) {
        const PacketTimes& packet = packets[at];
        const bool isPlaced = !hidden.empty() && !packet.isShown &&
                              (packet.pts < first || packet.pts > shownTimes.back());
        int64_t frame = isPlaced ? placedFrame(packet.pts) : nearestFrame(packet.pts);
        bool isUnseen = false;
        if (packet.isShown) {
            // Of pictures that a writer put at one time, the frames there show the one that the
            // decoder gives last and never the others. In decode order, those others are copied
            // as pictures that no frame shows; else they are placed below, where the range's
            // frames never reach them, or refused.
            const auto picture =
                size_t(std::upper_bound(shownTimes.begin(), shownTimes.end(), packet.pts) -
                       shownTimes.begin()) -
                1;
            isUnseen = firstFrame[picture] == kNone || isReplacedByTwin(at);
            if (!isUnseen) {
                frame = firstFrame[picture];
            }
        }
        retimed.pts.push_back((frame - int64_t{start}) * frameUnits);
        bySource.emplace_back(packet.pts, at - plan.firstPacket, isUnseen);
    }
    std::sort(bySource.begin(), bySource.end());
    // A picture that no frame shows, as one that the next replaces within the same frame (a
    // screen recorder's two pictures one unit apart), lies a unit before the next one: still
    // decoded for the pictures that refer to it, it is shown between frames, where no reader
    // that counts frames takes it. At its nearest frame it would share the next one's; where a
    // frame is too few units for it, it would begin a frame of the range before that one.
    for (size_t at = bySource.size() - 1; at-- > 0;) {
        if (std::get<2>(bySource[at]) &&
            (std::get<0>(bySource[at]) != std::get<0>(bySource[at + 1]) ||
             isReplacedByTwin(plan.firstPacket + std::get<1>(bySource[at])))) {
            int64_t& time = retimed.pts[std::get<1>(bySource[at])];
            time = retimed.pts[std::get<1>(bySource[at + 1])] - 1;
            if (time >= 0 && time % frameUnits == 0) {
                return std::nullopt;
            }
        }
    }
    // Pictures shown after the range, which the copy's edit hides, follow it a frame apart where
    // the copy leaves out source pictures before them: where samples that last nothing moved them
    // past pictures decoded later, one decoded among the range's would otherwise be shown frames
    // after it, its decode time would step over them, and the copy's durations would state a
    // fraction of the rate. Where only a hold lies before them, its frames stay.
    const int64_t rangeEnd = int64_t{count} * frameUnits;
    int64_t left = 0;
    for (size_t at = 1; at < bySource.size(); ++at) {
        int64_t& copied = retimed.pts[std::get<1>(bySource[at])];
        // A picture that the source's edit hides after its last shown one follows every frame
        // of the range, whatever its nearest frame: where the edit cut the first picture short,
        // the frames lie a part of a frame off the pictures' times, and its nearest frame may be
        // the last shown picture's own.
        const PacketTimes& packet = packets[plan.firstPacket + std::get<1>(bySource[at])];
        if (!packet.isShown && packet.pts > shownTimes.back()) {
            copied = std::max(
                {copied, rangeEnd, retimed.pts[std::get<1>(bySource[at - 1])] + frameUnits});
        }
        if (copied < rangeEnd) {
            continue;
        }
        // Every picture that the range shows is copied: those left out lie after it.
        const int64_t before = std::get<0>(bySource[at - 1]);
        const int64_t time = std::get<0>(bySource[at]);
        const int64_t previous = retimed.pts[std::get<1>(bySource[at - 1])];
        if (time == before) {
            copied = previous;
            continue;
        }
        left += std::lower_bound(shownTimes.begin(), shownTimes.end(), time) -
                std::upper_bound(shownTimes.begin(), shownTimes.end(), before);
        if (left > 0) {
            copied = std::min(copied, std::max(rangeEnd, previous + frameUnits));
        }
    }
    // Of pictures that share a time and that the range's frames never reach, which the copy's
    // edit hides, each but the last is set a unit before the next: which of them the source
    // shows matters to no frame of the copy. Those that the frames reach are refused where their
    // order is in doubt: readers that count frames at the rate without the host's tie rule would
    // show both.
    for (size_t at = bySource.size() - 1; at-- > 0;) {
        const int64_t next = retimed.pts[std::get<1>(bySource[at + 1])];
        int64_t& time = retimed.pts[std::get<1>(bySource[at])];
        if (std::get<0>(bySource[at]) == std::get<0>(bySource[at + 1]) && time == next &&
            (next <= -frameUnits || next >= rangeEnd + frameUnits)) {
            time = next - 1;
        }
    }
    std::vector<std::pair<int64_t, int64_t>> byTime; // the source's time and the copy's
    for (const auto& [time, at, isUnseen] : bySource) {
        byTime.emplace_back(time, retimed.pts[at]);
    }
    for (size_t at = 1; at < byTime.size(); ++at) {
        if (byTime[at].second <= byTime[at - 1].second) {
            return std::nullopt;
        }
    }
    // Decode times are the shown times in order, moved back as far as the most delayed picture
    // asks, as a muxer makes them for pictures decoded out of order.
    int64_t delay = 0;
    for (size_t at = 0; at < byTime.size(); ++at) {
        delay = std::max(delay, byTime[at].second - retimed.pts[at]);
    }
    const int64_t shownEnd =
        std::max(int64_t(count) * frameUnits, byTime.back().second + frameUnits);
    for (size_t at = 0; at < byTime.size(); ++at) {
        retimed.dts.push_back(byTime[at].second - delay);
    }
    // The last sample lasts a frame, as the source's does, or until the range's end where its
    // last picture is held to it: reaching the pictures' end in decode time as well would make it
    // last as much longer as the pictures are delayed, which the native road takes for pictures of
    // uneven length.
    for (size_t at = 0; at < byTime.size(); ++at) {
        retimed.durations.push_back(at + 1 < byTime.size() ? retimed.dts[at + 1] - retimed.dts[at]
                                                           : shownEnd - byTime.back().second);
    }
    // The muxer ends the track where the latest of its pictures ends, by each packet's own
    // duration, not where the last one decoded does: a held last picture decoded before others
    // lasts to the range's end itself, or readers end the copy early by the pictures' delay.
    if (shownEnd > byTime.back().second + frameUnits) {
        for (size_t at = 0; at + 1 < retimed.pts.size(); ++at) {
            if (retimed.pts[at] == byTime.back().second) {
                retimed.durations[at] = shownEnd - retimed.pts[at];
            }
        }
    }
    return retimed;
}

} // namespace LobrinServer
