// The trim's plan where the copy shows its range by one edit: the counting stream's span found
// among its pictures, held or re-timed onto the host's rate where they do not sit on its frames.
#include "platform/client/Trim.h"
#include "platform/client/server/FrameReader.h"
#include "platform/client/server/MovieDescription.h"
#include "platform/client/server/SoundLength.h"
#include "platform/client/server/SoundReader.h"
#include "platform/client/server/TrimMovieInternal.h"
#include "platform/client/server/TrimPictureTimes.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace LobrinServer {

namespace {

/// The packets of `near`, timed by the decoder's order around frames `start` to `start + count`,
/// where the pictures that the copy takes, and those that bound its span, lie among those placed
/// so: the rest are placed by their decode order alone. A window that runs to the track's end has
/// no picture after the span to bound it. Else those of `whole`, placed over the whole track.
std::vector<PacketTimes>
TimedWhereTheCopyLies(TimedNearARange near, uint32_t start, uint32_t count,
                      const std::function<std::vector<PacketTimes>()>& whole)
{
    if (near.first == 0 && near.end >= near.packets.size()) {
        return std::move(near.packets);
    }
    const std::optional<TimeSpan> span = FindFrameSpan(near.packets, start, count);
    const StreamPlan plan = span ? PlanPictures(near.packets, *span) : StreamPlan{};
    const bool isWithin = span && !plan.IsEmpty() && plan.firstPacket >= near.first &&
                          plan.endPacket <= near.end && span->start >= int64_t(near.first) &&
                          (span->end < int64_t(near.end) || near.end == near.packets.size());
    return isWithin ? std::move(near.packets) : whole();
}

/// Whether two of the plan's packets share a decode time, as samples that last nothing leave
/// them: the muxer takes no such pair, so the copy is only made re-timed.
bool SharesDecodeTimes(const std::vector<PacketTimes>& packets, const StreamPlan& plan)
{
    for (size_t at = plan.firstPacket + 1; at < plan.endPacket && at < packets.size(); ++at) {
        if (packets[at].dts <= packets[at - 1].dts) {
            return true;
        }
    }
    return false;
}

/// Readies the counting stream's copy to be written without composition offsets
/// (Trim::dropsOffsets), and gives the time that its first packet is then decoded at: nothing
/// where its pictures are not decoded in the order that they are shown, where none has an
/// offset, or where the copy's frames stand alone. Hidden leaders keep their offsets from the
/// decode times that ShortenHiddenLeaders gave them, a picture lifted to the span's start
/// (`own`'s) is shown from there, and later pictures where they are placed (`base` is the
/// stream's), as CopyPackets writes them.
std::optional<int64_t> DropCompositionOffsets(const std::vector<PacketTimes>& packets,
                                              const StreamPlan& plan, TimeSpan own, AVRational base,
                                              Trim& trim)
{
    if (!trim.frames.packets.empty() || plan.IsEmpty() || plan.endPacket > packets.size() ||
        plan.endPacket < plan.firstPacket + trim.laterPictures) {
        return std::nullopt;
    }
    const auto inDisplayOrder = [](const std::vector<int64_t>& pts,
                                   const std::vector<int64_t>& dts) {
        bool hasOffsets = false;
        for (size_t at = 0; at < pts.size(); ++at) {
            if (at > 0 && pts[at] <= pts[at - 1]) {
                return false;
            }
            hasOffsets = hasOffsets || pts[at] != dts[at];
        }
        return hasOffsets;
    };
    if (trim.IsRetimed()) {
        RetimedPackets& retimed = trim.retimed;
        if (retimed.pts.empty() || retimed.pts.size() != retimed.dts.size() ||
            retimed.durations.size() != retimed.pts.size() ||
            !inDisplayOrder(retimed.pts, retimed.dts)) {
            return std::nullopt;
        }
        retimed.dts = retimed.pts;
        for (size_t at = 0; at + 1 < retimed.pts.size(); ++at) {
            retimed.durations[at] = retimed.pts[at + 1] - retimed.pts[at];
        }
        return retimed.pts.front();
    }
    std::vector<int64_t> pts;
    std::vector<int64_t> dts;
    for (size_t at = plan.firstPacket; at < plan.endPacket; ++at) {
        const PacketTimes& packet = packets[at];
        const size_t leader = at - plan.firstPacket;
        const int64_t decoded =
            leader < trim.leaderTimes.size() ? trim.leaderTimes[leader] : packet.dts;
        pts.push_back(packet.pts + decoded - packet.dts);
        dts.push_back(decoded);
    }
    for (size_t later = 0; later < trim.laterPictures && !trim.IsRetimed(); ++later) {
        int64_t& shown = pts[pts.size() - trim.laterPictures + later];
        shown =
            trim.rate.timeScale == 0 || trim.rate.sampleDuration == 0
                ? shown - trim.laterShift
                : trim.span.end +
                      av_rescale_q(int64_t(later),
                                   {int(trim.rate.sampleDuration), int(trim.rate.timeScale)}, base);
    }
    if (trim.liftsFirst) {
        pts.front() = own.start;
        dts.front() = own.start;
    }
    if (trim.liftedShown >= plan.firstPacket && trim.liftedShown < plan.endPacket) {
        pts[trim.liftedShown - plan.firstPacket] = own.start;
    }
    if (!inDisplayOrder(pts, dts)) {
        return std::nullopt;
    }
    return pts.front();
}

/// What the copy must show of the counting stream: each frame of a spread span, or else every
/// picture that begins in the span and the one lifted to its start.
std::vector<std::pair<int64_t, uint64_t>> PlanShownPictures(const std::vector<PacketTimes>& packets,
                                                            const std::vector<uint64_t>& digests,
                                                            const Trim& trim,
                                                            const StreamPlan& plan, TimeSpan span)
{
    std::vector<std::pair<int64_t, uint64_t>> pictures;
    const FrameSamples& frames = trim.frames;
    const int64_t origin = trim.IsRetimed() ? 0 : span.start;
    for (size_t frame = 0; frame < frames.starts.size(); ++frame) {
        pictures.emplace_back(frames.starts[frame] - origin, digests[frames.packets[frame]]);
    }
    if (!pictures.empty()) {
        return pictures;
    }
    if (trim.IsRetimed()) {
        for (size_t at = plan.firstPacket; at < plan.endPacket; ++at) {
            const int64_t time = trim.retimed.pts[at - plan.firstPacket];
            if (packets[at].isShown && time >= 0 && time < trim.retimedEnd) {
                pictures.emplace_back(time, digests[at]);
            }
        }
        std::sort(pictures.begin(), pictures.end());
        return pictures;
    }
    if (trim.liftsFirst) {
        pictures.emplace_back(0, digests[plan.firstPacket]);
    }
    if (trim.liftedShown != SIZE_MAX) {
        pictures.emplace_back(0, digests[trim.liftedShown]);
    }
    for (size_t at = 0; at < packets.size(); ++at) {
        if (packets[at].isShown && packets[at].pts >= span.start && packets[at].pts < span.end) {
            pictures.emplace_back(packets[at].pts - span.start, digests[at]);
        }
    }
    std::sort(pictures.begin(), pictures.end());
    return pictures;
}

/// Whether the movie server counts the range's frames in the movie: a range that it counts but
/// that the plan cannot find is refused as one that no copy shows, not as one that the movie lacks.
/// Where the server refuses the pictures beside sound, or the movie has none, the host counts the
/// sound's sample frames.
bool IsWithinTheMovie(const std::string& source, uint32_t startFrame, uint32_t frameCount)
{
    LobrinProtocol::MovieFacts facts;
    const std::unique_ptr<FrameReader> reader = FrameReader::Open(source, {}, facts);
    const int64_t frames =
        facts.videoRefused || !facts.hasVideo ? facts.audioFrames : facts.frameCount;
    return frameCount > 0 && reader &&
           uint64_t{startFrame} + frameCount <= uint64_t(std::max<int64_t>(frames, 0));
}

/// When the host's frame `frame` begins, in units of `base` to the nearest: `frame` frames of
/// `rate` after the first picture, which begins at `firstShown` in units of `countingBase`.
int64_t HostFrameTime(int64_t firstShown, AVRational countingBase, FrameRate rate, uint64_t frame,
                      AVRational base)
{
    // In seconds: firstShown * countingBase + frame * sampleDuration / timeScale.
    const __int128 numerator = (__int128{firstShown} * countingBase.num * rate.timeScale +
                                __int128(frame) * rate.sampleDuration * countingBase.den) *
                               base.den;
    const __int128 denominator = __int128{countingBase.den} * rate.timeScale * base.num;
    const __int128 twice = 2 * numerator + denominator;
    const __int128 rounded = twice / (2 * denominator) - (twice % (2 * denominator) < 0 ? 1 : 0);
    return int64_t(std::clamp<__int128>(rounded, INT64_MIN, INT64_MAX));
}

/// Whether the host's frame `frame` begins exactly half a unit of `base` from two of them (see
/// HostFrameTime).
bool IsHostFrameTimeHalf(int64_t firstShown, AVRational countingBase, FrameRate rate,
                         uint64_t frame, AVRational base)
{
    const __int128 numerator = (__int128{firstShown} * countingBase.num * rate.timeScale +
                                __int128(frame) * rate.sampleDuration * countingBase.den) *
                               base.den;
    const __int128 denominator = __int128{countingBase.den} * rate.timeScale * base.num;
    if (denominator <= 0) {
        return false;
    }
    const __int128 twice = (2 * numerator) % (2 * denominator);
    return (twice < 0 ? twice + 2 * denominator : twice) == denominator;
}

/// Whether `units` of 1/`timeScale` lie exactly half a unit of `base` from two of them.
bool IsHalfAUnit(int64_t units, uint32_t timeScale, AVRational base)
{
    const __int128 twice = __int128{units} * 2 * base.den;
    const __int128 unit = __int128{timeScale} * base.num;
    return unit > 0 && twice % unit == 0 && (twice / unit) % 2 == 1;
}

} // namespace

int PlanWithinOneEdit(AVFormatContext& input, const std::string& source, uint32_t startFrame,
                      uint32_t frameCount, FrameRate rate,
                      std::vector<std::vector<PacketTimes>>& packets,
                      const std::vector<uint64_t>& digests, const std::vector<int64_t>& positions,
                      const std::vector<bool>& hasStatedDurations, Trim& trim)
{
    // The copy's own times could be lost so again: it is written at the frames of the rate.
    std::optional<std::pair<int64_t, int64_t>> edit;
    bool beginsWithTheTrack = false;
    bool hasOwnDurations = false;
    const bool hasOwnTimes =
        TakeTrackTimes(input, source, trim.counting, positions, packets[size_t(trim.counting)],
                       edit, beginsWithTheTrack, hasOwnDurations);
    // The copy's samples last as the source's do: its last one, whose duration alone the copy
    // writes, states how long the track is, and with it the rate that readers average.
    std::vector<int64_t> ownDurations;
    if (hasOwnDurations) {
        for (const PacketTimes& packet : packets[size_t(trim.counting)]) {
            ownDurations.push_back(packet.duration);
        }
    }
    const bool isEndCutByEdit =
        edit && IsLastPictureCutByTheEdit(packets[size_t(trim.counting)], edit->second);
    if (edit) {
        EndWithTheEdit(packets[size_t(trim.counting)], edit->second);
    }
    int64_t soundShift = std::numeric_limits<int64_t>::max();
    // Where the source's first frame begins: at the edit's start, where it begins inside the
    // picture that the frame shows.
    std::optional<int64_t> firstFrameStart;
    if (edit && beginsWithTheTrack &&
        input.streams[trim.counting]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        std::vector<PacketTimes>& pictures = packets[size_t(trim.counting)];
        // As the movie server reads it, a picture that the edit begins inside is shown.
        const std::optional<size_t> inside = QT::FindPictureAtEditStart(
            pictures.size(), [&](size_t at) { return pictures[at].pts; },
            [&](size_t at) { return pictures[at].dts; },
            [&](size_t at) { return pictures[at].isShown; },
            [&](size_t at) { return !pictures[at].isShown && !pictures[at].isEmpty; }, edit->first);
        if (inside) {
            // The demuxer's times count from the first picture that it shows, and so does the
            // sound's origin beside them, where the movie server shows this one first.
            for (const PacketTimes& picture : pictures) {
                if (picture.isShown) {
                    soundShift = std::min(soundShift, picture.pts - pictures[*inside].pts);
                }
            }
            pictures[*inside].isShown = true;
            firstFrameStart = edit->first;
            // Where a clock's jitter put the picture further before the edit, the sound beside
            // its frames lies off the pictures' times by as much: refused rather than moved.
            constexpr int kEighths = 8;
            const bool hasSoundBeside = std::any_of(
                input.streams, input.streams + input.nb_streams, [](const AVStream* stream) {
                    return stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
                });
            if (hasSoundBeside &&
                __int128{kEighths} * (edit->first - pictures[*inside].pts) > __int128{soundShift}) {
                return TrimExit::kBadSource;
            }
        }
    }
    const AVStream& countingStream = *input.streams[trim.counting];
    const std::vector<PacketTimes>& counted = packets[size_t(trim.counting)];
    const bool isVideo = countingStream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    // Pictures that share their times are counted one by one, in decode order: only a copy
    // re-timed onto the host's rate shows them so, and only where each stands alone.
    // Where they rely on others, the decoder's order of pictures places them, a frame apart.
    std::optional<SharedTimesRange> shared;
    std::vector<PacketTimes> ordered;
    std::optional<TimeSpan> orderedSpan;
    const bool hasRate = isVideo && rate.timeScale > 0 && rate.sampleDuration > 0;
    const TimeBase clockBase = {countingStream.time_base.num, countingStream.time_base.den};
    // Several edits count their pictures one by one, and where those jitter about the frames, a
    // copy at their times would be read at another rate: the decoder's order places them too, as
    // it does where the demuxer repeats the pictures that lead to an edit's first.
    const bool countsPictures = hasRate && !CountsFramesAtRate(input, countingStream, source);
    // A writer's picture replaces another at their shared time only where frames count at the
    // rate: counted one by one, each is a frame, as is one that lasts nothing. Of several edits
    // the demuxer's durations are its own guesses, and tell neither from the other at the end
    // of an edit, where no picture follows.
    if (countsPictures && HasDistinctTimes(counted) &&
        (IsOffTheFrames(counted, clockBase, rate) || RepeatsPackets(positions))) {
        ordered = TimedWhereTheCopyLies(
            TimedByPlaceNear(counted, source, trim.counting, startFrame, frameCount), startFrame,
            frameCount, [&] { return TimedByPlace(counted, source, trim.counting); });
        orderedSpan = FindFrameSpan(ordered, startFrame, frameCount);
        if (!orderedSpan) {
            return IsWithinTheMovie(source, startFrame, frameCount) ? TrimExit::kBadSource
                                                                    : TrimExit::kOutOfRange;
        }
        shared = SharedTimesRange{.span = SourceSpanOf(counted, ordered, *orderedSpan)};
    } else if (!HasDistinctTimes(counted) &&
               !(isVideo && !countsPictures && AreTimesSharedByTheWriter(counted))) {
        if (hasRate) {
            shared = SpreadSharedTimes(counted, startFrame, frameCount);
        }
        if (hasRate && !shared) {
            ordered = TimedWhereTheCopyLies(
                TimedByDecoderOrderNear(counted, source, trim.counting, startFrame, frameCount),
                startFrame, frameCount,
                [&] { return TimedByDecoderOrder(counted, source, trim.counting); });
            orderedSpan = FindFrameSpan(ordered, startFrame, frameCount);
        }
        if (!shared && orderedSpan) {
            shared = SharedTimesRange{.span = SourceSpanOf(counted, ordered, *orderedSpan)};
        }
        if (!shared) {
            return IsWithinTheMovie(source, startFrame, frameCount) ? TrimExit::kBadSource
                                                                    : TrimExit::kOutOfRange;
        }
    }
    // Frames of video count at the host's rate, as the host asks for them and both roads read
    // them: a picture held for several frames is several frames.
    const bool isTimed = isVideo && !shared && rate.timeScale > 0 &&
                         CountsFramesAtRate(input, countingStream, source);
    // As the movie server shows it: a last picture decoded out of order is held to the track's end.
    const bool isReordered =
        std::any_of(counted.begin(), counted.end(),
                    [](const PacketTimes& packet) { return packet.pts != packet.dts; });
    // The track's end counts from where the edit begins, which may lie inside a picture that the
    // demuxer hides, and the demuxer's times from the first picture shown.
    int64_t showingDelay = 0;
    if (!edit && !counted.empty()) {
        const auto shown = std::ranges::min_element(counted, {}, [](const PacketTimes& packet) {
            return packet.isShown ? packet.pts : std::numeric_limits<int64_t>::max();
        });
        // From the track's first decode time, 0, which the demuxer moves earlier where some
        // picture would be shown before it is decoded, and the declared end with it.
        showingDelay = shown->isShown ? shown->pts - std::max<int64_t>(0, counted.front().dts) : 0;
    }
    int64_t heldUntil = HeldPictureEnd(countingStream, isReordered, showingDelay);
    if (heldUntil != AV_NOPTS_VALUE && edit && edit->first <= 0 &&
        heldUntil >= std::numeric_limits<int64_t>::min() - edit->first) {
        heldUntil += edit->first;
    }
    const std::optional<TimeSpan> span =
        shared ? std::optional<TimeSpan>(shared->span)
        : isTimed
            ? FindTimedSpan(counted, {countingStream.time_base.num, countingStream.time_base.den},
                            rate, startFrame, frameCount,
                            heldUntil != AV_NOPTS_VALUE ? heldUntil : INT64_MIN, isEndCutByEdit)
        : isVideo ? FindFrameSpan(counted, startFrame, frameCount)
                  : FindSampleSpan(counted, clockBase, countingStream.codecpar->sample_rate,
                                   startFrame, frameCount);
    if (!span) {
        return IsWithinTheMovie(source, startFrame, frameCount) ? TrimExit::kBadSource
                                                                : TrimExit::kOutOfRange;
    }
    if (isVideo && AreTimesSharedByTheWriter(counted) && IsReorderedAmongShown(counted) &&
        ShowsASharedTime(counted, *span,
                         hasRate
                             ? av_rescale_q(rate.sampleDuration,
                                            {1, int(std::min<uint32_t>(rate.timeScale, INT_MAX))},
                                            countingStream.time_base)
                             : -1)) {
        return TrimExit::kBadSource;
    }
    trim.span = *span;
    trim.picturesCounted = shared.has_value();
    // Where the last shown picture ends, as the span's search took it.
    const int64_t shownEnd = std::max(
        FindFrameSpan(
            counted, 0,
            uint32_t(std::count_if(counted.begin(), counted.end(),
                                   [](const PacketTimes& packet) { return packet.isShown; })))
            .value_or(*span)
            .end,
        heldUntil != AV_NOPTS_VALUE ? heldUntil : INT64_MIN);
    if (!isTimed && !shared && isVideo &&
        !HoldsOneFrameEach(input, countingStream, packets[size_t(trim.counting)], rate, frameCount,
                           *span)) {
        return TrimExit::kBadSource;
    }
    trim.firstShown = FindFrameSpan(packets[size_t(trim.counting)], 0, 1).value_or(*span).start;
    if (firstFrameStart) {
        trim.firstShown = std::max(trim.firstShown, *firstFrameStart);
    }
    // Pictures counted one by one are re-timed onto the rate; beside them, the other streams'
    // range begins where the source's edits show its first frame, where the demuxer gives a
    // later edit's pictures late, by the whole pictures that lead to its first (a pyramid of B
    // frames), or early, by the leading pictures of an open GOP that an edit begins after, so
    // that two edits' pictures share times. Otherwise its times are the movie's as ffmpeg reads
    // them: within half a frame, the edits' lengths, each rounded to the track's units, tell them
    // less closely, and where pictures jitter about their frames the edits may take a picture for
    // its neighbour's.
    TimeSpan alongside = *span;
    if (shared && hasRate) {
        const AVRational frameUnit = {1, int(std::min<uint32_t>(rate.timeScale, INT_MAX))};
        const int64_t halfFrame =
            av_rescale_q(rate.sampleDuration, frameUnit, countingStream.time_base) / 2;
        std::optional<int64_t> shown =
            FindShownTime(source, countingStream, counted, positions, span->start);
        if (shown && span->start - *shown <= halfFrame) {
            shown.reset();
        }
        // Where the demuxer gives two edits' pictures the same times, those say nothing of the
        // edits; over several edits the host shows frame n a frame after frame n - 1.
        if (!shown && countsPictures && !HasDistinctTimes(counted)) {
            shown = trim.firstShown + av_rescale_q(int64_t{startFrame} * rate.sampleDuration,
                                                   frameUnit, countingStream.time_base);
            if (std::abs(span->start - *shown) <= halfFrame) {
                shown.reset();
            }
        }
        if (shown) {
            alongside = {*shown, *shown + span->end - span->start};
        }
    }
    // Each frame goes with the sound that the movie server reads beside it.
    const bool hasSound =
        std::any_of(input.streams, input.streams + input.nb_streams, [](const AVStream* stream) {
            return stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        });
    if (soundShift != std::numeric_limits<int64_t>::max() && hasSound) {
        alongside = {alongside.start + soundShift, alongside.end + soundShift};
    }
    const AVRational countingBase = input.streams[trim.counting]->time_base;
    // The counting stream is planned first, for where its copy is re-timed onto the rate the
    // sound beside it lasts as long as its frames do.
    struct CountingPlan
    {
        StreamPlan plan;
        int64_t firstDts = 0;
        bool cuts = false;
        TimeSpan own;
        std::vector<int64_t> durations;
    };
    CountingPlan counting;
    {
        const unsigned at = unsigned(trim.counting);
        const AVStream& stream = *input.streams[at];
        const TimeSpan own = {av_rescale_q(span->start, countingBase, stream.time_base),
                              av_rescale_q(span->end, countingBase, stream.time_base)};
        const TimeBase base = {stream.time_base.num, stream.time_base.den};
        // Crowded pictures are copied from the first that the range shows, which began before
        // its frames' time, and the copy is re-timed onto the frames that show them.
        const TimeSpan pictures = isTimed ? CrowdedPictureSpan(packets[at], base, rate, startFrame,
                                                               frameCount, shownEnd, own)
                                          : own;
        const bool isCrowded = pictures.start != own.start || pictures.end != own.end;
        StreamPlan plan = PlanCopied(stream, packets[at], pictures);
        if (orderedSpan) {
            plan = PlanPictures(ordered, *orderedSpan);
        } else if (shared) {
            // Each picture stands alone, and those that share a time are told apart by their
            // places in decode order alone.
            plan.firstPacket = startFrame;
            plan.endPacket = size_t{startFrame} + frameCount;
        }
        if (plan.IsEmpty()) {
            return TrimExit::kBadSource;
        }
        // A sound that an empty edit delays shows silence up to its first sample frame.
        plan.shownStart = isVideo ? own.start : std::max(own.start, plan.shownStart);
        plan.shownEnd = own.end;
        if (orderedSpan) {
            trim.rate = rate;
            // One unit to a frame, each picture at its place, which the hidden ones hold too:
            // they come before or after the range's, for the copy's one edit to hide them.
            std::vector<PacketTimes> placed = ordered;
            for (PacketTimes& packet : placed) {
                packet.isShown = true;
            }
            if (orderedSpan->end - orderedSpan->start != int64_t{frameCount} ||
                !RetimeOntoTheRate(placed, {int64_t{rate.sampleDuration}, int64_t{rate.timeScale}},
                                   stream, rate, uint32_t(orderedSpan->start), frameCount,
                                   int64_t(placed.size()), plan, trim)) {
                return TrimExit::kBadSource;
            }
        } else if (shared) {
            trim.rate = rate;
            trim.frames = shared->samples;
            if (!RetimeOntoTheRate(packets[at], base, stream, rate, startFrame, frameCount,
                                   shownEnd, plan, trim)) {
                return TrimExit::kBadSource;
            }
        } else if (isTimed) {
            trim.rate = rate;
            trim.frames = SpreadOverFrames(packets[at], base, rate, startFrame, frameCount, own);
        }
        if (isTimed && trim.frames.packets.empty() && trim.laterPictures > 0 &&
            !EndLater(packets[at], trim.laterPictures, own, plan, trim.laterShift,
                      trim.dropsOffsets)) {
            return TrimExit::kBadSource;
        }
        // Re-timed, the pictures keep their place while the sound beside them moves.
        if (isTimed &&
            (hasOwnTimes || trim.retimesAlways || isCrowded || alongside.start != span->start ||
             CannotStateTheRate(packets[at], base, rate, startFrame) ||
             SharesDecodeTimes(packets[at], plan))) {
            if (!RetimeOntoTheRate(packets[at], base, stream, rate, startFrame, frameCount,
                                   shownEnd, plan, trim, hasOwnTimes)) {
                return TrimExit::kBadSource;
            }
        } else if (isTimed) {
            trim.liftsFirst = trim.frames.packets.empty() && CanLiftFirst(packets[at], plan, own);
            // An edit that begins within a picture hides it from readers that drop a
            // picture begun before the edit, such as the movie client's: it is refused.
            if (trim.frames.packets.empty() && !trim.liftsFirst) {
                trim.liftedShown = FindLiftableShown(packets[at], plan, own);
            }
            // A picture held from before the range is shown from its start where the copy is
            // re-timed onto the frames.
            if (trim.frames.packets.empty() && !trim.liftsFirst && trim.liftedShown == SIZE_MAX &&
                BeginsBefore(packets[at], own.start) &&
                (!IsHeldInto(packets[at], base, rate, startFrame, shownEnd) ||
                 !RetimeOntoTheRate(packets[at], base, stream, rate, startFrame, frameCount,
                                    shownEnd, plan, trim))) {
                return TrimExit::kBadSource;
            }
        }
        // A copy at the source's times would lose their order to readers again; and re-timed,
        // the pictures after the range would keep their holds, and the range's last picture
        // would last until they begin, unless they are set a frame apart from its end.
        if ((hasOwnTimes && !trim.IsRetimed()) ||
            (trim.laterPictures > 0 && trim.IsRetimed() && !SpaceLaterPictures(plan, trim))) {
            return TrimExit::kBadSource;
        }
        // Pictures counted one by one end where the next begins, as held ones do.
        if (trim.frames.packets.empty() && !trim.IsRetimed()) {
            trim.isHeldPast = IsHeldPast(packets[at], plan, own);
        }
        if (isTimed && trim.frames.packets.empty() && !trim.IsRetimed() && !trim.liftsFirst &&
            trim.liftedShown == SIZE_MAX) {
            const int64_t frame = av_rescale_q(
                rate.sampleDuration, {1, int(std::min<uint32_t>(rate.timeScale, INT_MAX))},
                stream.time_base);
            trim.leaderTimes = ShortenHiddenLeaders(packets[at], plan, own, frame);
        }
        trim.shownPictures =
            PlanShownPictures(orderedSpan ? ordered : packets[at], digests, trim, plan, own);
        if (trim.drainPackets > 0) {
            if (trim.IsRetimed() || !trim.frames.packets.empty() || trim.laterPictures > 0 ||
                plan.endPacket + trim.drainPackets > packets[at].size()) {
                return TrimExit::kBadSource;
            }
            plan.endPacket += trim.drainPackets;
        }
        const std::optional<int64_t> firstShownAt =
            trim.dropsOffsets
                ? DropCompositionOffsets(packets[at], plan, own, stream.time_base, trim)
                : std::nullopt;
        if (trim.dropsOffsets && !firstShownAt) {
            return TrimExit::kBadSource;
        }
        const bool cuts = IsCutToSamples(stream);
        int64_t firstDts = plan.IsEmpty() ? 0 : packets[at][plan.firstPacket].dts;
        if (firstShownAt) {
            firstDts = *firstShownAt;
        } else if (trim.IsRetimed()) {
            // In the copy's time base, as its edit counts.
            firstDts = trim.retimed.dts.empty() ? 0 : trim.retimed.dts.front();
        } else if (cuts || trim.liftsFirst || !trim.frames.packets.empty()) {
            firstDts = std::max(firstDts, own.start);
        } else if (!trim.leaderTimes.empty()) {
            firstDts = trim.leaderTimes.front();
        }
        std::vector<int64_t> durations = StatedDurations(packets[at], plan, hasStatedDurations[at]);
        if (!ownDurations.empty() && !plan.IsEmpty() && plan.endPacket <= ownDurations.size()) {
            durations.assign(ownDurations.begin() + ptrdiff_t(plan.firstPacket),
                             ownDurations.begin() + ptrdiff_t(plan.endPacket));
        }
        counting = {plan, firstDts, cuts, own, std::move(durations)};
    }
    for (unsigned at = 0; at < input.nb_streams; ++at) {
        const AVStream& stream = *input.streams[at];
        if (int(at) == trim.counting) {
            AddPlan(counting.plan, counting.firstDts, {}, counting.cuts, counting.own, trim,
                    std::move(counting.durations));
            continue;
        }
        TimeSpan beside = {av_rescale_q(alongside.start, countingBase, stream.time_base),
                           av_rescale_q(alongside.end, countingBase, stream.time_base)};
        // Where the source's times round off the rate's frames (20 units and now and then 21
        // for 29.97 at 600), or jitter about them, the sound beside the range begins when the
        // host's first frame of it does and lasts as long as its frames, to its nearest unit,
        // as the host plays the source's sound beside those frames: not where the rounded times
        // of its pictures lie. A range that the edits move by more than half a frame begins
        // where they show it.
        if (hasRate && stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            const auto frameTime = [&](uint64_t frame, AVRational base) {
                return HostFrameTime(trim.firstShown, countingBase, rate, frame, base);
            };
            const int64_t halfFrame = (frameTime(1, countingBase) - frameTime(0, countingBase)) / 2;
            const bool isOnItsFrame =
                std::abs(alongside.start - frameTime(startFrame, countingBase)) <= halfFrame;
            if (isOnItsFrame) {
                beside.start = frameTime(startFrame, stream.time_base);
                trim.frameStarts.resize(input.nb_streams);
                trim.frameStarts[at] = beside.start;
            }
            if (isOnItsFrame || trim.IsRetimed()) {
                beside.end = beside.start +
                             av_rescale_q(int64_t{frameCount} * rate.sampleDuration,
                                          {1, int(std::min<uint32_t>(rate.timeScale, INT_MAX))},
                                          stream.time_base);
            }
            // Where the range's start, its end or its length lies half a unit from two (a frame
            // of 24 is 1837.5 sample frames of 44.1 kHz), the length is not rounded apart from
            // the start, which may be such a half rounded up already (frame 1 from 1838): the
            // range ends no later than where the host's next frame begins in the source,
            // rounded as its start is (3675, not 3676). It cannot end later: the host cuts the
            // copy's sound where its pictures end.
            const auto isHalf = [&](uint64_t frame) {
                return IsHostFrameTimeHalf(trim.firstShown, countingBase, rate, frame,
                                           stream.time_base);
            };
            if (isOnItsFrame && (isHalf(startFrame) || isHalf(uint64_t{startFrame} + frameCount) ||
                                 IsHalfAUnit(int64_t{frameCount} * rate.sampleDuration,
                                             rate.timeScale, stream.time_base))) {
                beside.end = std::min(
                    beside.end, frameTime(uint64_t{startFrame} + frameCount, stream.time_base));
            }
            // Nor later than the host's sound of the source ends: it cuts the sound where the
            // pictures end by their times, which a coarse time scale rounds short of the last
            // frame at the rate (41 frames of 24 in thousandths end at 1708, not 1708.33).
            if (isOnItsFrame || trim.IsRetimed()) {
                const int sampleRate = stream.codecpar->sample_rate;
                if (sampleRate > 0) {
                    const int64_t heard = FindSoundLength(input, stream, source, true, sampleRate);
                    const int64_t heardEnd = FindSoundOrigin(input, int(at)) +
                                             av_rescale_q(heard, {1, sampleRate}, stream.time_base);
                    // Only where the pictures cut it: a sound that ends sooner ends the copy's.
                    const bool isCutByThePictures =
                        FindPicturesEndInSamples(input, sampleRate) == heard;
                    if (isCutByThePictures && heardEnd < beside.end && heardEnd > beside.start) {
                        beside.end = heardEnd;
                        trim.endsWithTheHostsSound.resize(input.nb_streams);
                        trim.endsWithTheHostsSound[at] = true;
                    }
                }
            }
        }
        if (!PlanAlongside(source, stream, packets[at], beside, hasStatedDurations[at], trim)) {
            return TrimExit::kBadSource;
        }
    }
    // The other streams' packets are moved by where their range begins; the pictures, re-timed,
    // by none.
    if (alongside.start != span->start) {
        if (!trim.IsRetimed()) {
            return TrimExit::kBadSource;
        }
        trim.span = alongside;
    }
    return TrimExit::kOk;
}

} // namespace LobrinServer
